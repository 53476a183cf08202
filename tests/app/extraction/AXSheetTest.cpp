#include "extraction/AXSheet.h"

#include <gtest/gtest.h>

using namespace sayloft;
using Leaf = AccessibilityExtractor::Leaf;

namespace {

// A cell's leaf at column `column` and row `row` of a grid of 80 by 17 cells.
Leaf cell(std::u16string text, int column, int row)
{
    return Leaf { AXElement(), std::move(text), ScreenRect(40 + 80 * column, 150 + 17 * row, 60, 15) };
}

struct Line
{
    std::u16string text;
    bool opensParagraph;
    bool operator==(const Line&) const = default;
};

std::vector<Line> linesOf(const std::vector<Leaf>& leaves)
{
    std::vector<Line> out;
    for (const auto& leaf : leaves) {
        out.push_back({ leaf.text, leaf.opensParagraph });
    }
    return out;
}

TEST(AXSheetTest, CellsOfARowMakeOneLineEachRowItsOwnParagraph)
{
    const std::vector<Leaf> cells { cell(u"27", 1, 8), cell(u" 9.25\n", 2, 8), cell(u"fresh", 3, 8),
        cell(u"iris 😀", 0, 9), cell(u"30", 1, 9), cell(u"juniper", 0, 11), cell(u"33", 2, 11) };
    const Leaf pointed = cell(u"hazel", 0, 8);
    EXPECT_EQ(linesOf(AXSheet::rowsOf(cells, &pointed)),
        (std::vector<Line> { { u", 27, 9.25, fresh", false }, { u"iris 😀, 30", true }, { u"juniper, 33", true } }));
    // Without a pointed cell, or when the pointed cell's row holds nothing more, the first row
    // begins its own paragraph.
    EXPECT_EQ(linesOf(AXSheet::rowsOf({ cells.begin() + 3, cells.end() }, &pointed)),
        (std::vector<Line> { { u"iris 😀, 30", true }, { u"juniper, 33", true } }));
    EXPECT_EQ(linesOf(AXSheet::rowsOf({ cells.begin(), cells.begin() + 1 })), (std::vector<Line> { { u"27", true } }));
    EXPECT_TRUE(AXSheet::rowsOf({}).empty());
}

} // namespace
