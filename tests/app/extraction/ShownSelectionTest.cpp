#include "extraction/ShownSelection.h"

#include "TestEnvironment.h"
#include "ocr/TesseractRecognizer.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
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
        { "a word of one letter", u"a", { u"a" }, true },
        { "another word of one letter", u"a", { u"o" }, false },
        { "a word with an apostrophe", u"I'm", { u"I'm" }, true },
        { "a word with an apostrophe, another shown", u"I'm", { u"I" }, false },
        { "another short word", u"over", { u"dog" }, false },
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

// What the recogniser reads in a window's highlight bars, as the reading key's check gets it: the
// bars alone, recognised accurately as a block of lines on a worker thread. No lines when the
// window shows no bar.
class ShownSelectionRecognitionTest : public ::testing::Test
{
protected:
    std::vector<OCRLine> barLines(const RgbaImage& window)
    {
        const std::optional<RgbaImage> bars = ShownSelection::barsImage(window);
        if (!bars)
            return {};
        std::variant<std::vector<RecognizedLine>, std::string> result;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            result = m_recognizer.recognize(*bars, { RecognitionLevel::Accurate, {}, TextLayout::Block });
        }));
        thread->start();
        thread->wait();
        std::vector<OCRLine> lines;
        if (const auto* recognised = std::get_if<std::vector<RecognizedLine>>(&result)) {
            for (const RecognizedLine& line : *recognised)
                lines.push_back(OCRLine { line.text, ScreenRect(0, 0, 10, 10), line.confidence, {} });
        } else {
            ADD_FAILURE() << std::get<std::string>(result);
        }
        return lines;
    }

    static std::string textOf(const std::vector<OCRLine>& lines)
    {
        std::string text;
        for (const OCRLine& line : lines)
            text += "[" + QString::fromStdU16String(line.text).toStdString() + "]";
        return text;
    }

private:
    TesseractRecognizer m_recognizer;
};

// A terminal drawn as xterm draws one, black on white in DejaVu Sans Mono: `lines` of text in cells
// of the font's advance and a line height `cellHeight`, with the `length` characters from column
// `column` of line `row` highlighted: the whole cells in black, their letters in white.
RgbaImage terminalWithHighlight(
    int pixelSize, int cellHeight, const std::vector<QString>& lines, int row, int column, int length)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int cellWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    constexpr int kBorder = 2;
    QImage image(
        kBorder * 2 + cellWidth * 70, kBorder * 2 + cellHeight * (int(lines.size()) + 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    const int ascentInCell = (cellHeight - metrics.height()) / 2 + metrics.ascent();
    for (int r = 0; r < int(lines.size()); ++r) {
        for (int c = 0; c < int(lines[std::size_t(r)].size()); ++c) {
            const bool highlighted = r == row && c >= column && c < column + length;
            const QRect cell(kBorder + c * cellWidth, kBorder + r * cellHeight, cellWidth, cellHeight);
            if (highlighted)
                painter.fillRect(cell, Qt::black);
            painter.setPen(highlighted ? Qt::white : Qt::black);
            painter.drawText(QPoint(cell.left(), cell.top() + ascentInCell), lines[std::size_t(r)].mid(c, 1));
        }
    }
    // The terminal's cursor, a solid block on the prompt's line.
    painter.fillRect(
        QRect(kBorder + 9 * cellWidth, kBorder + int(lines.size()) * cellHeight, cellWidth, cellHeight), Qt::black);
    painter.end();
    return toRgba(image);
}

// A double-clicked word, short or long, in a terminal's small font and at 14 points, is recognised
// in its highlight bar as itself: the check takes it for the selection. Another word of the same
// line (the selection the terminal kept from before) is refused.
TEST_F(ShownSelectionRecognitionTest, AHighlightedWordShowsThatWordAndNoOther)
{
    const std::vector<QString> text {
        QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
        QStringLiteral("I'm saving a line of text and highlights into the queue."),
    };
    struct Case
    {
        int pixelSize;
        int cellHeight;
        int row;
        const char16_t* word;
        const char16_t* other; // a selection that the highlight does not show
    };
    // xterm's "-fs 14" (cells of 12 by 24 pixels) and a font of cells of 6 by 13.
    const Case cases[] = {
        { 20, 24, 0, u"over", u"dog" },
        { 20, 24, 0, u"dog", u"over" },
        { 20, 24, 0, u"the", u"fox" },
        { 20, 24, 1, u"text", u"line" },
        { 20, 24, 1, u"a", u"I'm" },
        { 20, 24, 1, u"I'm", u"saving" },
        { 20, 24, 0, u"quick", u"brown" },
        { 20, 24, 1, u"highlights", u"saving" },
        { 10, 13, 0, u"dog", u"over" },
        { 10, 13, 0, u"the", u"fox" },
        { 10, 13, 1, u"text", u"line" },
        { 10, 13, 0, u"jumps", u"quick" },
    };
    for (const Case& c : cases) {
        const QString word = QString::fromUtf16(c.word);
        SCOPED_TRACE(word.toStdString() + " in a font of " + std::to_string(c.pixelSize) + " pixels");
        const QString& line = text[std::size_t(c.row)];
        const int column = int((QLatin1Char(' ') + line).indexOf(QLatin1Char(' ') + word + QLatin1Char(' ')));
        ASSERT_GE(column, 0);
        const std::vector<OCRLine> lines
            = barLines(terminalWithHighlight(c.pixelSize, c.cellHeight, text, c.row, column, int(word.size())));
        EXPECT_TRUE(ShownSelection::isShown(c.word, lines)) << textOf(lines);
        EXPECT_FALSE(ShownSelection::isShown(c.other, lines)) << textOf(lines);
    }
}

// The same, in windows of xterm itself (recorded): at 14 points, DejaVu Sans Mono, and in its own
// small font.
TEST_F(ShownSelectionRecognitionTest, XtermsHighlightedShortWordsShowThemselves)
{
    struct Case
    {
        const char* image;
        const char16_t* word;
        const char16_t* other;
    };
    const Case cases[] = {
        { "xterm-highlight-over.png", u"over", u"dog" },
        { "xterm-highlight-dog.png", u"dog", u"over" },
        { "xterm-highlight-text.png", u"text", u"the" },
        { "xterm-highlight-the.png", u"the", u"text" },
        { "xterm-fixed-highlight-dog.png", u"dog", u"fox" },
        { "xterm-fixed-highlight-the.png", u"the", u"lazy" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const QImage image(QString::fromStdString(test::fixturePath(std::string("ocr-images/") + c.image).string()));
        ASSERT_FALSE(image.isNull());
        const std::vector<OCRLine> lines = barLines(toRgba(image));
        EXPECT_TRUE(ShownSelection::isShown(c.word, lines)) << textOf(lines);
        EXPECT_FALSE(ShownSelection::isShown(c.other, lines)) << textOf(lines);
    }
}

} // namespace
} // namespace sayloft
