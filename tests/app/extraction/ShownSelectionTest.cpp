#include "extraction/ShownSelection.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sayloft {
namespace {

RgbaImage toRgba(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage out;
    out.width = image.width();
    out.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = image.constScanLine(y);
        out.bytes.insert(out.bytes.end(), row, row + std::size_t(image.width()) * 4);
    }
    return out;
}

int lumaAt(const RgbaImage& image, int x, int y)
{
    return luminance(&image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4]);
}

// A terminal's window: a line of text in its colours, and a word highlighted with the colours
// swapped in a bar of `barWidth` pixels (none for 0), 13 pixels high like a cell of xterm's font.
RgbaImage terminal(QColor ground, QColor ink, int barWidth)
{
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPoint(4, 14), QStringLiteral("The harbour opens at dawn"));
    if (barWidth > 0) {
        painter.fillRect(QRect(40, 30, barWidth, 13), ink);
        painter.setPen(ground);
        painter.drawText(QPoint(41, 40), QStringLiteral("sea"));
    }
    painter.end();
    return toRgba(image);
}

TEST(ShownSelectionTest, OnlyTheHighlightBarsAreLeftDarkOnLight)
{
    struct Case
    {
        const char* what;
        QColor ground;
        QColor ink;
    };
    const Case cases[] = {
        { "dark on light", Qt::white, Qt::black },
        { "light on dark", Qt::black, QColor(230, 230, 230) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A word of three letters in a 6-pixel font is 18 pixels wide.
        const std::optional<RgbaImage> bars = ShownSelection::barsImage(terminal(c.ground, c.ink, 18));
        ASSERT_TRUE(bars.has_value());
        // The bar's ground is light now, and its letters dark.
        EXPECT_GT(lumaAt(*bars, 41, 31), 200);
        int darkInBar = 0;
        for (int y = 30; y < 43; ++y) {
            for (int x = 40; x < 58; ++x)
                darkInBar += lumaAt(*bars, x, y) < 128 ? 1 : 0;
        }
        EXPECT_GT(darkInBar, 5);
        // The ordinary line is gone.
        int darkElsewhere = 0;
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < bars->width; ++x)
                darkElsewhere += lumaAt(*bars, x, y) < 128 ? 1 : 0;
        }
        EXPECT_EQ(darkElsewhere, 0);
        // Without a highlight there are no bars.
        EXPECT_EQ(ShownSelection::barsImage(terminal(c.ground, c.ink, 0)), std::nullopt);
    }
    EXPECT_EQ(ShownSelection::barsImage(RgbaImage {}), std::nullopt);
}

TEST(ShownSelectionTest, TheBarsMustShowTheSelectionsWords)
{
    struct Case
    {
        const char* what;
        std::u16string selection;
        std::vector<std::u16string> barLines;
        bool shown;
    };
    const Case cases[] = {
        { "the word", u"harbour", { u"harbour" }, true },
        { "a letter misread", u"harbour", { u"harb0ur" }, true },
        { "case and punctuation", u"Harbour,", { u"harbour" }, true },
        { "a short word exactly", u"sea", { u"sea" }, true },
        { "a short word misread", u"sea", { u"saa" }, false },
        { "a pager's prompt only", u"harbour", { u"(END)" }, false },
        { "a sentence over two rows", u"Boats leave on the rising tide.", { u"Boats leave on the", u"rising tide." },
            true },
        { "a few of the selection's words", u"Boats leave on the rising tide and return before dark.",
            { u"Boats leave" }, false },
        { "another word of the same length", u"harbour", { u"morning" }, false },
        // A small terminal font's gap between two letters splits the word in recognition.
        { "a word recognised in pieces", u"follows", { u"fol lows", u"/tmp/term.txt (END)" }, true },
        { "a word in three pieces, one letter misread", u"harbour", { u"ha rb0 ur" }, true },
        { "pieces from two lines", u"follows", { u"fol", u"lows" }, false },
        { "no words in the selection", u" ... ", { u"..." }, false },
        { "a word outside the Basic Multilingual Plane", u"\U0001D400bc harbour", { u"\U0001D400bc harbour" }, true },
        { "no bars' text", u"harbour", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<OCRLine> lines;
        for (const std::u16string& text : c.barLines)
            lines.push_back(OCRLine { text, ScreenRect(0, 0, 10, 10), 1.0f, {} });
        EXPECT_EQ(ShownSelection::isShown(c.selection, lines), c.shown);
    }
}

} // namespace
} // namespace sayloft
