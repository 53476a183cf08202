/*
 * Renders the three self-test pages with the real SelfTestPages and checks their pixels: fonts,
 * sizes and format, where ink and highlight fall, how many text lines each paragraph band holds,
 * the refusal of impossible sizes and the byte order of the RGBA conversion. Positions are
 * compared in page points, the images having two pixels a point; boundsOf and inkLines scan the
 * pixels to turn ink or highlight into rectangles and line counts. Each rendered page is also
 * saved to the screenshots directory.
 */
#include "shell/selftest/SelfTestPages.h"

#include "shell/selftest/SelfTest.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace sayloft {
namespace {

// Dark enough to be a glyph's ink (the highlight and the white page are not).
bool isInk(QRgb pixel)
{
    return qRed(pixel) < 128 && qGreen(pixel) < 128 && qBlue(pixel) < 128;
}

bool isHighlight(QRgb pixel)
{
    // Only an exact match counts, so antialiased pixels at the highlight's edge are left out.
    return pixel == SelfTestPages::kHighlight.rgb();
}

// The bounds, in page points (the image has two pixels a point), of the pixels that match inside a
// part of the page given in points; nothing when none does.
template <typename Match>
std::optional<QRectF> boundsOf(const QImage& image, Match match, QRectF part = QRectF(0, 0, 1e6, 1e6))
{
    // The part's points are doubled into pixels and clipped to the image; the default part covers
    // any page.
    const QRect pixels = QRect(int(part.left() * 2), int(part.top() * 2), int(part.width() * 2), int(part.height() * 2))
                             .intersected(image.rect());
    // right stays -1 until a pixel matches, which marks that none did.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (!match(image.pixel(x, y)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    // Pixel bounds are inclusive, hence the +1: pixels 120 to 121 give left 60 and width 1 point.
    return QRectF(left / 2.0, top / 2.0, (right + 1 - left) / 2.0, (bottom + 1 - top) / 2.0);
}

// How many separate runs of rows hold ink inside a part of the page (points): the lines of text there.
int inkLines(const QImage& image, QRectF part)
{
    int runs = 0;
    bool inRun = false;
    // A run starts at each inked row after an uninked one: rows ink, ink, blank, ink count 2.
    for (int y = int(part.top() * 2); y < int(part.bottom() * 2) && y < image.height(); ++y) {
        bool ink = false;
        // The scan of a row stops at its first ink pixel.
        for (int x = int(part.left() * 2); x < int(part.right() * 2) && x < image.width() && !ink; ++x)
            ink = isInk(image.pixel(x, y));
        runs += ink && !inRun ? 1 : 0;
        inRun = ink;
    }
    return runs;
}

// Kept for people to look at: build/screenshots/.
void save(const QImage& image, const QString& name)
{
    // The directory is made first so that save does not fail for want of it.
    QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/") + name));
}

TEST(SelfTestPages, TheFontsArePinned)
{
    EXPECT_EQ(QFontInfo(SelfTestPages::systemFont(16)).family(), QStringLiteral("DejaVu Sans"));
    const QString highlightFamily = QFontInfo(SelfTestPages::highlightFont()).family();
    EXPECT_TRUE(highlightFamily == QStringLiteral("Arial") || highlightFamily == QStringLiteral("DejaVu Sans"))
        << highlightFamily.toStdString();
    EXPECT_EQ(SelfTestPages::highlightFont().pixelSize(), 18);
}

TEST(SelfTestPages, SidebarPageKeepsItsColumnAndSidebarApart)
{
    const auto page = SelfTestPages::render(
        SelfTest::sidebarPageParagraphs(), SelfTest::sidebarPageEntries(), SelfTest::kSidebarPageSize);
    ASSERT_TRUE(page);
    save(*page, QStringLiteral("selftest-page1-sidebar.png"));
    // 900 by 620 points at two pixels a point.
    EXPECT_EQ(page->size(), QSize(1800, 1240));
    EXPECT_EQ(page->format(), QImage::Format_RGBA8888_Premultiplied);

    const auto all = boundsOf(*page, isInk);
    const auto column = boundsOf(*page, isInk, QRectF(0, 0, 700, 620));
    const auto sidebar = boundsOf(*page, isInk, QRectF(700, 0, 200, 620));
    ASSERT_TRUE(all && column && sidebar);
    // The column's ink starts within two points of x 60.
    EXPECT_GE(column->left(), 60);
    EXPECT_LT(column->left(), 62);
    EXPECT_LE(column->right(), 620);
    EXPECT_GE(sidebar->left(), 760);
    EXPECT_LT(sidebar->left(), 762);
    // At least 140 points of blank lie between the column and the sidebar.
    EXPECT_GE(sidebar->left() - column->right(), 140);
    EXPECT_EQ(all->right(), sidebar->right());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inkLines(*page, QRectF(0, 40 + 90 * i, 700, 50)), 2); // each paragraph wraps once, in its box
    }
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        // Each entry's band is the 25 points above 60 + 30j.
        const auto entry = boundsOf(*page, isInk, QRectF(700, 60 + 30 * j - 25, 200, 25));
        ASSERT_TRUE(entry);
        EXPECT_LE(entry->bottom(), 60 + 30 * j); // its line box ends there; the glyphs end above
    }
}

TEST(SelfTestPages, ColumnPageHoldsTwelveParagraphsEndingAt1048)
{
    const auto page = SelfTestPages::renderColumn(SelfTest::columnPageParagraphs(), SelfTest::kColumnPageSize);
    ASSERT_TRUE(page);
    save(*page, QStringLiteral("selftest-page2-column.png"));
    // 900 by 1100 points.
    EXPECT_EQ(page->size(), QSize(1800, 2200));

    const auto ink = boundsOf(*page, isInk);
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->left(), 50);
    EXPECT_LE(ink->right(), 830);
    EXPECT_GE(ink->top(), 30);
    // The last band, 30 + 88 × 11 = 998, is 50 points tall and so ends at 1048.
    EXPECT_LE(ink->bottom(), 1048);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inkLines(*page, QRectF(0, 30 + 88 * i, 900, 50)), 2);
    }
    // The last box is drawn to its end, nothing below it.
    EXPECT_GT(ink->bottom(), 1048 - 20);
}

TEST(SelfTestPages, HighlightLiesBehindTheSecondSentenceOnly)
{
    const auto page = SelfTestPages::renderHighlighted(SelfTest::kHighlightPageSize);
    ASSERT_TRUE(page);
    save(*page, QStringLiteral("selftest-page3-highlight.png"));
    EXPECT_EQ(page->size(), QSize(1800, 520));

    const QFontMetricsF metrics(SelfTestPages::highlightFont());
    // w and h come from the font the page uses for the sentence.
    const double w = metrics.horizontalAdvance(QString::fromStdU16String(SelfTest::kHighlightedSentence));
    const double h = metrics.height();
    const auto highlight = boundsOf(*page, isHighlight);
    ASSERT_TRUE(highlight);
    // 2 points either side of the text and 3 above and below its line box; half a point for the
    // pixel grid.
    EXPECT_NEAR(highlight->left(), 58, 0.5);
    EXPECT_NEAR(highlight->right(), 62 + w, 0.5);
    // With 2 points and 3 points of margin, the sentence's line box runs from x 60 to 60 + w and
    // ends at y 130.
    EXPECT_NEAR(highlight->top(), 127 - h, 0.5);
    EXPECT_NEAR(highlight->bottom(), 133, 0.5);

    // The second sentence's ink lies on the highlight; the first and the third stand on white.
    const auto second = boundsOf(*page, isInk, *highlight);
    ASSERT_TRUE(second);
    EXPECT_GT(second->width(), w * 0.9);
    // The first and third lines' boxes end at 70 and 190, 60 points either side of the second's
    // 130.
    for (double bottom : { 70.0, 190.0 }) {
        SCOPED_TRACE(bottom);
        const QRectF line(0, bottom - h, 900, h);
        EXPECT_TRUE(boundsOf(*page, isInk, line));
        EXPECT_FALSE(boundsOf(*page, isHighlight, line));
    }
}

TEST(SelfTestPages, EmptyParagraphsGiveABlankColumn)
{
    const auto sidebarOnly = SelfTestPages::render({}, SelfTest::sidebarPageEntries(), SelfTest::kSidebarPageSize);
    ASSERT_TRUE(sidebarOnly);
    EXPECT_FALSE(boundsOf(*sidebarOnly, isInk, QRectF(0, 0, 700, 620)));
    EXPECT_TRUE(boundsOf(*sidebarOnly, isInk, QRectF(700, 0, 200, 620)));

    const auto blank = SelfTestPages::renderColumn({}, SelfTest::kColumnPageSize);
    ASSERT_TRUE(blank);
    // Any pixel that is not pure white fails the blank check.
    EXPECT_FALSE(boundsOf(*blank, [](QRgb p) { return p != qRgb(255, 255, 255); }));
}

TEST(SelfTestPages, SizesThatCannotBeImagesGiveNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero, negative, NaN, infinite or far too large (1e12 points) size must give nothing from
    // all three renderers.
    for (const QSizeF size :
        { QSizeF(0, 100), QSizeF(100, -1), QSizeF(nan, 100), QSizeF(100, inf), QSizeF(1e12, 10) }) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        EXPECT_FALSE(SelfTestPages::render({}, {}, size));
        EXPECT_FALSE(SelfTestPages::renderColumn({}, size));
        EXPECT_FALSE(SelfTestPages::renderHighlighted(size));
    }
}

TEST(SelfTestPages, PixelsKeepTheirBytesInRgbaOrder)
{
    QImage image(3, 2, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    // The colour is opaque, so its premultiplied bytes equal the plain ones.
    image.setPixelColor(2, 1, QColor(10, 20, 30));
    const RgbaImage pixels = SelfTestPages::toRgbaImage(image);
    ASSERT_TRUE(pixels.isConsistent());
    EXPECT_EQ(pixels.width, 3);
    EXPECT_EQ(pixels.height, 2);
    // Pixel (2, 1) of a 3-wide image is number 1 × 3 + 2 = 5, the last four bytes.
    const std::size_t last = (1 * 3 + 2) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.bytes.begin() + last, pixels.bytes.end()),
        (std::vector<std::uint8_t> { 10, 20, 30, 255 }));
}

} // namespace
} // namespace sayloft
