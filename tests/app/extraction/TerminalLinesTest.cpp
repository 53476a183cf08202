#include "extraction/TerminalLines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace sayloft {
namespace {

// A terminal of 40 columns of 9 × 18 points inside a border of 2, at the screen's top left.
constexpr double kCell = 9;
constexpr double kRow = 18;
constexpr double kBorder = 2;
constexpr int kColumns = 40;
const ScreenRect kWindow(0, 0, 2 * kBorder + kColumns * kCell, 300);

// The recognised line of a row as the terminal shows `row` (spaces where cells are blank): each
// word's ink a third of a cell narrower than its cells.
OCRLine rowLine(const std::u16string& row, int index)
{
    OCRLine line;
    std::size_t column = 0;
    while (column < row.size()) {
        if (row[column] == u' ') {
            ++column;
            continue;
        }
        std::size_t end = row.find(u' ', column);
        if (end == std::u16string::npos)
            end = row.size();
        OCRWord word;
        word.text = row.substr(column, end - column);
        std::size_t cells = 0;
        for (char16_t c : word.text)
            cells += (c >= 0xDC00 && c <= 0xDFFF) ? 0 : 1;
        const double x = kBorder + double(column) * kCell + 0.15 * kCell;
        word.rect = ScreenRect(x, kBorder + index * kRow + 3, (double(cells) - 0.3) * kCell, kRow - 6);
        if (!line.text.empty())
            line.text += u' ';
        word.utf16Range = Utf16Range { std::int64_t(line.text.size()), std::int64_t(word.text.size()) };
        line.text += word.text;
        line.words.push_back(word);
        column = end;
    }
    line.rect = ScreenRect(line.words.front().rect.minX(), line.words.front().rect.minY(),
        line.words.back().rect.maxX() - line.words.front().rect.minX(), kRow - 6);
    return line;
}

std::vector<OCRLine> rows(const std::vector<std::u16string>& shown)
{
    std::vector<OCRLine> lines;
    for (std::size_t i = 0; i < shown.size(); ++i)
        lines.push_back(rowLine(shown[i], int(i)));
    return lines;
}

std::vector<std::u16string> textsOf(const std::vector<OCRLine>& lines)
{
    std::vector<std::u16string> texts;
    for (const OCRLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The rows a terminal of kColumns columns shows a paragraph in: cut every kColumns cells, wherever
// that falls.
std::vector<std::u16string> wrapped(std::u16string_view paragraph)
{
    std::vector<std::u16string> shown;
    std::u16string row;
    std::size_t cells = 0;
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        row += paragraph[i];
        const bool lead = paragraph[i] >= 0xD800 && paragraph[i] <= 0xDBFF;
        if (!lead && ++cells == std::size_t(kColumns)) {
            shown.push_back(std::move(row));
            row.clear();
            cells = 0;
        }
    }
    if (!row.empty())
        shown.push_back(std::move(row));
    return shown;
}

std::u16string joinedWithSpaces(const std::vector<OCRLine>& lines)
{
    std::u16string all;
    for (const OCRLine& line : lines)
        all += (all.empty() ? u"" : u" ") + line.text;
    return all;
}

TEST(TerminalLinesTest, AWordSplitByTheWrapIsOneWordAgain)
{
    struct Case
    {
        const char* what;
        std::u16string paragraph;
    };
    const Case cases[] = {
        { "words split at the last column",
            u"The tall plant by the shed is a big sunflower that reaches the sun every day of the summer." },
        { "a row that ends in a blank", u"Boats leave on the rising tide and they return before dark." },
        { "a row that starts with a blank", u"Boats leave on the rising tide, and then return before dark." },
        { "a full stop alone at the start of a row", u"The nets are mended in the loft above it. Mending starts." },
        { "a letter outside the Basic Multilingual Plane",
            u"The tall plant by the shed is a big sun\U0001D400ower that reaches the sun." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<OCRLine> joined = TerminalLines::joiningWrappedWords(rows(wrapped(c.paragraph)), kWindow);
        EXPECT_EQ(joinedWithSpaces(joined), c.paragraph);
        // Each word's range still names its text.
        for (const OCRLine& line : joined) {
            for (const OCRWord& word : line.words)
                EXPECT_EQ(line.text.substr(std::size_t(word.utf16Range.location), std::size_t(word.utf16Range.length)),
                    word.text);
        }
    }

    // Rows that end before the last column, or with a full stop there, end their line.
    const std::vector<std::u16string> lines { u"The tall plant by the shed is a sun",
        u"flower that reaches the sun every day an", u"d night.", u"The tall plant by the shed is a sunflow.",
        u"It reaches the sun." };
    EXPECT_EQ(textsOf(TerminalLines::joiningWrappedWords(rows(lines), kWindow)),
        (std::vector<std::u16string> { u"The tall plant by the shed is a sun",
            u"flower that reaches the sun every day and", u"night.", u"The tall plant by the shed is a sunflow.",
            u"It reaches the sun." }));
}

TEST(TerminalLinesTest, TextOnNoGridOrShortOfTheWindowsEdgeIsLeftAsItIs)
{
    const std::vector<std::u16string> shown { u"The tall plant by the shed is a sunfl", u"ower that reaches the sun." };
    // A proportional font: words of the same letter count have widths of their own.
    std::vector<OCRLine> proportional = rows(shown);
    double x = 2;
    for (OCRLine& line : proportional) {
        x = 2;
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            OCRWord& word = line.words[i];
            const double width = double(word.text.size()) * (i % 2 ? 5.0 : 8.5);
            word.rect = ScreenRect(x, word.rect.minY(), width, word.rect.height());
            x += width + 3.7;
        }
    }
    EXPECT_EQ(TerminalLines::cellWidth(proportional), std::nullopt);
    EXPECT_EQ(textsOf(TerminalLines::joiningWrappedWords(proportional, kWindow)), textsOf(rows(shown)));

    // A grid whose longest row is far from the window's right edge: short rows, none wrapped.
    const ScreenRect wide(0, 0, kWindow.width() + 10 * kCell, 300);
    EXPECT_EQ(textsOf(TerminalLines::joiningWrappedWords(rows(shown), wide)), textsOf(rows(shown)));
    ASSERT_TRUE(TerminalLines::cellWidth(rows(shown)).has_value());
    EXPECT_NEAR(*TerminalLines::cellWidth(rows(shown)), kCell, 0.5);
}

// One row of `text` as the recogniser reads a terminal's row of `cellPixels` wide cells from the
// image's top left, its letters' box from row 4 to 11: its words end at any of `separators`.
OCRLine recognisedRow(const std::u16string& text, int cellPixels, std::u16string_view separators)
{
    OCRLine line;
    line.text = text;
    line.rect = ScreenRect(1, 4, double(text.size()) * cellPixels, 8);
    for (std::size_t start = text.find_first_not_of(separators); start != std::u16string::npos;) {
        std::size_t end = start;
        while (end < text.size() && separators.find(text[end]) == std::u16string_view::npos)
            ++end;
        line.words.push_back(OCRWord { text.substr(start, end - start),
            ScreenRect(double(start) * cellPixels, 4, double(end - start) * cellPixels, 7),
            Utf16Range { std::int64_t(start), std::int64_t(end - start) } });
        start = text.find_first_not_of(separators, end);
    }
    return line;
}

// A terminal's bitmap font draws its full stop as a dot of three rows on the baseline, which the
// recogniser reads as a comma; a comma's tail reaches below the baseline, or in xterm's own font
// goes down to the left of the comma's top.
TEST(TerminalLinesTest, ACommaThatIsADotOnTheBaselineIsAFullStop)
{
    // One row of 6 × 13 cells from the image's top left; the baseline is row 10.
    constexpr int kCellPixels = 6;
    constexpr int kBaseline = 10;
    const std::u16string shown = u"sea map sun, top cat. fin oar bay, rye elm.";
    RgbaImage image { 300, 40, std::vector<std::uint8_t>(300 * 40 * 4, 255) };
    const auto ink = [&](int x, int y) {
        std::uint8_t* p = &image.bytes[(std::size_t(y) * 300 + std::size_t(x)) * 4];
        p[0] = p[1] = p[2] = 0;
    };
    for (std::size_t column = 0; column < shown.size(); ++column) {
        const int x = int(column) * kCellPixels;
        const char16_t c = shown[column];
        if (c == u'.') { // the full stop that the recogniser calls a comma: a plus of three rows
            ink(x + 2, kBaseline - 1);
            for (int dx = 1; dx <= 3; ++dx)
                ink(x + dx, kBaseline);
            ink(x + 2, kBaseline + 1);
        } else if (c == u',' && column < 12) { // a comma: a dot with a tail
            for (int y = kBaseline - 1; y <= kBaseline + 2; ++y)
                ink(x + 2, y);
            ink(x + 3, kBaseline - 1);
        } else if (c == u',') { // xterm's own font's comma: as short and wide as the full stop, its tail to the left
            ink(x + 3, kBaseline - 1);
            ink(x + 4, kBaseline - 1);
            ink(x + 3, kBaseline);
            ink(x + 2, kBaseline + 1);
        } else if (c != u' ') { // a letter: a block down to the baseline
            for (int y = 4; y <= kBaseline; ++y) {
                for (int dx = 1; dx <= 4; ++dx)
                    ink(x + dx, y);
            }
        }
    }
    // The recogniser reads every mark as a comma, and leaves it out of its word.
    std::u16string read = shown;
    std::replace(read.begin(), read.end(), u'.', u',');
    const OCRLine line = recognisedRow(read, kCellPixels, u" ,");
    const std::vector<OCRLine> mended
        = TerminalLines::mendingPunctuation({ line }, image, ScreenRect(0, 0, image.width, image.height));
    ASSERT_EQ(mended.size(), 1u);
    EXPECT_EQ(mended[0].text, shown);
    // Off the grid nothing changes.
    EXPECT_EQ(TerminalLines::mendingPunctuation(
                  { rows({ u"sun, top" })[0] }, image, ScreenRect(0, 0, image.width, image.height))[0]
                  .text,
        u"sun, top");
}

// xterm's own font draws a colon as two pluses of three pixels, one above the other, which the
// recogniser reads as "t", "?" or ";". A semicolon, an "i", an "=" and letters are no colon.
TEST(TerminalLinesTest, AWordsLastCellShowingTwoDotsIsAColon)
{
    constexpr int kCellPixels = 6;
    constexpr int kBaseline = 10;
    // What each cell shows: a letter block, or the mark it names.
    const std::u16string shown = u"same: gate: 10: path; the quai mode= aft cab dot elm fir";
    const std::u16string read = u"samet gate? 10; path; the quai mode= aft cab dot elm fir";
    const std::u16string mended = u"same: gate: 10: path; the quai mode= aft cab dot elm fir";
    RgbaImage image { 400, 40, std::vector<std::uint8_t>(400 * 40 * 4, 255) };
    const auto ink = [&](int x, int y) {
        std::uint8_t* p = &image.bytes[(std::size_t(y) * 400 + std::size_t(x)) * 4];
        p[0] = p[1] = p[2] = 0;
    };
    const auto plus = [&](int x, int bottom) {
        ink(x + 2, bottom - 2);
        for (int dx = 1; dx <= 3; ++dx)
            ink(x + dx, bottom - 1);
        ink(x + 2, bottom);
    };
    for (std::size_t column = 0; column < shown.size(); ++column) {
        const int x = int(column) * kCellPixels;
        switch (shown[column]) {
        case u' ':
            break;
        case u':':
            plus(x, kBaseline - 4);
            plus(x, kBaseline + 1);
            break;
        case u';': // a plus over a comma, whose tail reaches below the baseline
            plus(x, kBaseline - 4);
            for (int y = kBaseline - 1; y <= kBaseline + 2; ++y)
                ink(x + 2, y);
            break;
        case u'i': // a plus over a stem
            plus(x, 4);
            for (int y = 6; y <= kBaseline; ++y)
                ink(x + 2, y);
            break;
        case u'=': // two bars as wide as the cell
            for (int dx = 0; dx <= 4; ++dx) {
                ink(x + dx, kBaseline - 5);
                ink(x + dx, kBaseline - 2);
            }
            break;
        default: // a letter: a block down to the baseline
            for (int y = 4; y <= kBaseline; ++y) {
                for (int dx = 1; dx <= 4; ++dx)
                    ink(x + dx, y);
            }
        }
    }
    // The next row's letters under every cell, and the line boxed with room below its baseline, as
    // the recogniser boxes it: what stands below the baseline belongs to the next row.
    for (int x = 0; x < int(shown.size()) * kCellPixels; ++x) {
        for (int y = kBaseline + 4; y <= kBaseline + 10; ++y)
            ink(x, y);
    }
    // The recogniser leaves the mark after "10" out of its word.
    OCRLine row = recognisedRow(read, kCellPixels, u" ");
    auto& ten = *std::find_if(row.words.begin(), row.words.end(), [](const OCRWord& w) { return w.text == u"10;"; });
    ten.text = u"10";
    ten.utf16Range.length = 2;
    ten.rect = ScreenRect(ten.rect.minX(), ten.rect.minY(), 2 * kCellPixels, ten.rect.height());
    row.rect = ScreenRect(row.rect.minX(), row.rect.minY(), row.rect.width(), 11);
    const std::vector<OCRLine> lines
        = TerminalLines::mendingPunctuation({ row }, image, ScreenRect(0, 0, image.width, image.height));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, mended);
    EXPECT_EQ(lines[0].words[0].text, u"same:");
}

} // namespace
} // namespace sayloft
