#include "ocr/LineGeometry.h"
#include "ocr/RenderedPage.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <map>

namespace sayloft {
namespace {

using LineGeometry::LetterCase;

// One line of text drawn at a known baseline, as a screen shows it: light on dark or dark on light.
struct DrawnLine
{
    RgbaImage image;
    int baseline = 0;
    int ascent = 0; // the font's, in pixels
    int descent = 0;
    ImageBox around; // the text's advance and the font's rows, with a margin
};

DrawnLine drawLine(const QString& text, int pixelSize, bool dark = false, bool serif = false)
{
    QFont font(serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    QImage image(width + 20, metrics.height() + 20, QImage::Format_RGBA8888_Premultiplied);
    image.fill(dark ? QColor(0x20, 0x21, 0x24) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xe8, 0xea, 0xed) : QColor(Qt::black));
    const int baseline = 10 + metrics.ascent();
    painter.drawText(10, baseline, text);
    painter.end();
    return { test::toRgbaImage(image), baseline, metrics.ascent(), metrics.descent(),
        ImageBox { 8, 8, double(width + 4), double(metrics.height() + 4) } };
}

// The line box that the line geometry measures for a drawn line.
ImageBox measuredBox(const DrawnLine& line, LetterCase letters)
{
    const LineGeometry::Ink ink = LineGeometry::inkIn(line.image, line.around);
    const std::optional<int> height = LineGeometry::bodyHeight(line.image, line.around, line.baseline, ink);
    EXPECT_TRUE(height);
    return LineGeometry::lineBox(line.around, line.baseline, height.value_or(0), letters);
}

TEST(LineGeometryTest, EveryLineOfOneFontGetsOneLineBox)
{
    // Lines with and without descenders or ascenders, a single word, capitals only: each gets the
    // same box as the others of its font and size; for the sans-serif screen font it is the font's
    // own, from ascent to descent. A line of capitals only has no x-height to go by; its cap height
    // stands for one in the proportions of common sans-serif fonts, so in the serif font it comes
    // within a tenth or so.
    struct Sample
    {
        QString text;
        LetterCase letters;
    };
    const Sample samples[] = {
        { QStringLiteral("summer in the wind was a mere annoyance"), LetterCase::Lowercase },
        { QStringLiteral("happy typing quickly jumps over gates"), LetterCase::Lowercase },
        { QStringLiteral("cause"), LetterCase::Lowercase },
        { QStringLiteral("Introduction"), LetterCase::Lowercase },
        { QStringLiteral("Tuesday 9 215 kg"), LetterCase::Lowercase },
        { QStringLiteral("THE END 1984"), LetterCase::CapitalsOnly },
    };
    for (const bool serif : { false, true }) {
        std::map<int, double> heightBySize;
        for (const int size : { 13, 15, 16, 18, 24 }) {
            for (const bool dark : { false, true }) {
                for (const Sample& sample : samples) {
                    SCOPED_TRACE(sample.text.toStdString() + " at " + std::to_string(size) + " px"
                        + (serif ? ", serif" : "") + (dark ? ", dark" : ""));
                    const DrawnLine line = drawLine(sample.text, size, dark, serif);
                    const ImageBox box = measuredBox(line, sample.letters);
                    if (!serif) {
                        EXPECT_NEAR(box.y, line.baseline - line.ascent, 1);
                        EXPECT_NEAR(box.height, line.ascent + line.descent, 1);
                    }
                    EXPECT_GE(box.y + box.height, line.baseline + 2); // room for descenders
                    EXPECT_EQ(box.x, line.around.x);
                    EXPECT_EQ(box.width, line.around.width);
                    const double height = heightBySize.emplace(size, box.height).first->second;
                    if (serif && sample.letters == LetterCase::CapitalsOnly)
                        EXPECT_NEAR(box.height, height, 0.12 * height);
                    else
                        EXPECT_EQ(box.height, height);
                }
            }
        }
        // Larger type, taller lines.
        for (auto it = std::next(heightBySize.begin()); it != heightBySize.end(); ++it)
            EXPECT_GE(it->second, std::prev(it)->second);
        EXPECT_GT(heightBySize[24], heightBySize[16]);
    }
}

TEST(LineGeometryTest, NothingToMeasureWithoutInk)
{
    const DrawnLine blank = drawLine(QStringLiteral(" "), 16);
    const LineGeometry::Ink ink = LineGeometry::inkIn(blank.image, blank.around);
    EXPECT_FALSE(ink.isInk(0));
    EXPECT_FALSE(LineGeometry::bodyHeight(blank.image, blank.around, blank.baseline, ink));
    // A box outside the image holds nothing either.
    EXPECT_FALSE(LineGeometry::bodyHeight(blank.image, ImageBox { 1000, 1000, 10, 10 }, 1005, ink));
}

TEST(LineGeometryTest, AFaintStrokeEndsABlank)
{
    // White, with black strokes in columns 2 and 17 and, in column 9, the light grey that
    // anti-aliasing leaves of a thin stroke: a third of the way to black.
    RgbaImage image { 20, 10, std::vector<std::uint8_t>(20 * 10 * 4, 255) };
    auto paint = [&](int x, std::uint8_t grey) {
        for (int y = 0; y < image.height; ++y) {
            std::uint8_t* p = &image.bytes[(std::size_t(y) * 20 + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = grey;
        }
    };
    paint(2, 0);
    paint(17, 0);
    paint(9, 170);
    const ImageBox all { 0, 0, 20, 10 };
    const LineGeometry::Ink ink = LineGeometry::inkIn(image, all);
    EXPECT_FALSE(ink.isInk(170)); // too light to be ink ...
    EXPECT_EQ(LineGeometry::widestBlank(image, all, ink), 7); // ... but it ends a blank (columns 10 to 16)
    EXPECT_EQ(LineGeometry::widestBlank(image, ImageBox { 3, 0, 6, 10 }, ink), 6);
    // Nothing to tell a blank by: a box without contrast, a box outside the image.
    EXPECT_EQ(LineGeometry::widestBlank(image, all, LineGeometry::inkIn(image, ImageBox { 10, 0, 5, 10 })), 0);
    EXPECT_EQ(LineGeometry::widestBlank(image, ImageBox { 40, 0, 10, 10 }, ink), 0);
}

// Paints `rows` of grey levels with their top-left corner at (x, y).
void paintMark(RgbaImage& image, int x, int y, const std::vector<std::vector<int>>& rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::uint8_t* p
                = &image.bytes[(std::size_t(y) + r) * std::size_t(image.width) * 4 + (std::size_t(x) + c) * 4];
            p[0] = p[1] = p[2] = std::uint8_t(rows[r][c]);
        }
    }
}

TEST(LineGeometryTest, AFaintFullStopAfterTheLastWordIsFound)
{
    // The faint full stop a terminal draws at 15 pixels, three columns of grey around a black core,
    // and marks that are no full stop: a comma's tail, a colon, a letter.
    const std::vector<std::vector<int>> fullStop { { 213, 155, 213 }, { 147, 0, 147 }, { 147, 0, 147 } };
    const struct
    {
        const char* name;
        std::vector<std::vector<int>> mark;
        int rowsAboveBaseline; // of the mark's top row
        bool found;
    } cases[] = {
        { "full stop", fullStop, 3, true },
        { "nothing", {}, 0, false },
        { "comma", { { 147, 0, 147 }, { 147, 0, 147 }, { 255, 0, 255 }, { 0, 255, 255 } }, 2, false },
        { "colon", { { 0, 0 }, { 0, 0 }, { 255, 255 }, { 255, 255 }, { 0, 0 }, { 0, 0 } }, 6, false },
        { "full stop off the baseline", fullStop, 6, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnLine line = drawLine(QStringLiteral("harbour"), 16);
        const LineGeometry::Ink ink = LineGeometry::inkIn(line.image, line.around);
        const std::optional<int> height = LineGeometry::bodyHeight(line.image, line.around, line.baseline, ink);
        ASSERT_TRUE(height);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        const int right = 10 + QFontMetrics(font).horizontalAdvance(QStringLiteral("harbour"));
        if (!c.mark.empty())
            paintMark(line.image, right + 3, line.baseline - c.rowsAboveBaseline, c.mark);
        const auto dot = LineGeometry::trailingFullStop(line.image, right, line.baseline, *height, ink);
        EXPECT_EQ(dot.has_value(), c.found);
        if (dot && c.found) {
            EXPECT_EQ(*dot, (ImageBox { double(right + 3), double(line.baseline - 3), 3, 3 }));
        }
    }
}

// A terminal wraps a full stop that does not fit on a full row alone onto the row below, at the
// row's start: it belongs to the line above. Any other mark on that row makes it no such dot.
TEST(LineGeometryTest, AFullStopWrappedAloneOntoTheNextRowIsFound)
{
    const std::vector<std::vector<int>> fullStop { { 213, 155, 213 }, { 147, 0, 147 }, { 147, 0, 147 } };
    const std::vector<std::vector<int>> letter { { 0, 0, 0, 0 }, { 0, 255, 255, 0 }, { 0, 255, 255, 0 },
        { 0, 255, 255, 0 }, { 0, 0, 0, 0 } };
    const struct
    {
        const char* name;
        int dotX; // from the line's left edge; -1: no dot
        int offPitch; // rows the row below stands off the line's height
        bool letterAfter;
        bool found;
    } cases[] = {
        { "at the row's start", 0, 0, false, true },
        { "a row a pixel lower", 0, 1, false, true },
        { "a letter after it on the row", 0, 0, true, false },
        { "further along the row", 60, 0, false, false },
        { "nothing", -1, 0, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnLine line = drawLine(QStringLiteral("harbour"), 16);
        const LineGeometry::Ink ink = LineGeometry::inkIn(line.image, line.around);
        const std::optional<int> height = LineGeometry::bodyHeight(line.image, line.around, line.baseline, ink);
        ASSERT_TRUE(height);
        const double pitch = line.ascent + line.descent;
        // The drawn line with room for the row below it.
        RgbaImage image { line.image.width, line.image.height + 40,
            std::vector<std::uint8_t>(std::size_t(line.image.width) * std::size_t(line.image.height + 40) * 4, 255) };
        std::copy(line.image.bytes.begin(), line.image.bytes.end(), image.bytes.begin());
        const int nextBaseline = line.baseline + int(pitch) + c.offPitch;
        if (c.dotX >= 0)
            paintMark(image, 10 + c.dotX, nextBaseline - 3, fullStop);
        if (c.letterAfter)
            paintMark(image, 40, nextBaseline - 5, letter);
        const ImageBox inkBox { 10, line.around.y, line.around.width - 2, line.around.height };
        const auto dot = LineGeometry::wrappedFullStop(image, inkBox, line.baseline, pitch, *height, ink);
        EXPECT_EQ(dot.has_value(), c.found);
        if (dot && c.found) {
            EXPECT_EQ(*dot, (ImageBox { 10, double(nextBaseline - 3), 3, 3 }));
        }
    }
}

TEST(LineGeometryTest, OnlyAFilledDotInTheXHeightBandIsABullet)
{
    struct Case
    {
        QString glyph;
        bool bullet;
    };
    const Case cases[] = {
        { QStringLiteral("•"), true },
        { QStringLiteral("∙"), true },
        { QStringLiteral("+"), false },
        { QStringLiteral("*"), false },
        { QStringLiteral("o"), false },
        { QStringLiteral("e"), false },
        { QStringLiteral("-"), false },
        { QStringLiteral("."), false },
        { QStringLiteral("l"), false },
    };
    for (const int size : { 13, 16, 18 }) {
        for (const bool dark : { false, true }) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.glyph.toStdString() + " at " + std::to_string(size) + (dark ? " px, dark" : " px"));
                // The glyph before a word, as a list item shows it; the word sets the x-height.
                const DrawnLine line = drawLine(c.glyph + QStringLiteral(" item"), size, dark);
                const LineGeometry::Ink ink = LineGeometry::inkIn(line.image, line.around);
                const std::optional<int> height = LineGeometry::bodyHeight(line.image, line.around, line.baseline, ink);
                ASSERT_TRUE(height);
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(size);
                const ImageBox glyphBox { 10, line.around.y, double(QFontMetrics(font).horizontalAdvance(c.glyph)),
                    line.around.height };
                EXPECT_EQ(LineGeometry::isBullet(line.image, glyphBox, line.baseline,
                              LineGeometry::xHeightOf(*height, LetterCase::Lowercase), ink),
                    c.bullet);
            }
        }
    }
}

} // namespace
} // namespace sayloft
