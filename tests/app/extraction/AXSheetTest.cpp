#include "extraction/AXSheet.h"

#include "Clock.h"
#include "ax/FakeAccessibilityBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// A spreadsheet keeps its focus on the pane around its sheet: the sheet is found below it, through
// groups and the document that tells no counts, a level at a time, while tool bars and tables that
// tell their counts are never looked into.
TEST(AXSheetTest, TheSheetInAFocusedPaneIsFoundALevelAtATime)
{
    // Each container takes this long to answer, alone or asked together with others.
    const std::string slow = R"("delay": {"AXChildren": 0.05, "attributes": 0.05})";
    const auto group = [&](const std::string& id, const std::string& children) {
        return R"({"id": ")" + id + R"(", "role": "AXGroup", )" + slow + R"(, "children": [)" + children + "]}";
    };
    const std::string large = R"("attributes": {"AXRowCount": 1048576, "AXColumnCount": 16384})";
    const auto decoy
        = [&](const std::string& id) { return R"({"id": ")" + id + R"(", "role": "AXTable", )" + large + "}"; };
    const std::string sheet = R"({"id": "sheet", "role": "AXTable", )" + large + "}";
    const std::string document
        = R"({"id": "document", "role": "AXTable", )" + slow + R"(, "children": [)" + sheet + "]}";
    const std::string small = R"({"id": "small", "role": "AXTable", "attributes": {"AXRowCount": 4,
        "AXColumnCount": 2}, "children": [)"
        + decoy("decoy1") + "]}";
    const std::string toolbar = R"({"id": "toolbar", "role": "AXToolbar", "children": [)" + decoy("decoy2") + "]}";
    const std::string json = R"({"applications": [{"pid": 7301, "children": [{"role": "AXWindow", "children": [)"
        + group("pane",
            toolbar + "," + small + "," + group("a", group("a1", "") + "," + group("a2", "")) + ","
                + group("b", group("b1", "") + "," + group("b2", document)) + ","
                + group("c", group("c1", "") + "," + group("c2", "")) + ","
                + group("d", group("d1", "") + "," + group("d2", "")))
        + "]}]}]}";
    ManualClock clock;
    FakeAccessibilityBackend backend(clock);
    const auto error = backend.loadJson(json);
    ASSERT_FALSE(error.has_value()) << *error;

    const double start = clock.now();
    const auto found = AXSheet::sheetInPane(backend.element("pane"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(backend.idOf(*found), "sheet");
    // The pane, then four levels of two requests each: one request after the other, the thirteen
    // containers' children alone would take thirteen.
    EXPECT_LE(clock.now() - start, 9 * 0.05 + 1e-9);
    const auto calls = backend.calls();
    const auto asked = [&calls](const std::string& id, const std::string& what) {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.starts_with(id + " ") && call.find(what) != std::string::npos;
        });
    };
    EXPECT_FALSE(asked("decoy1", ""));
    EXPECT_FALSE(asked("decoy2", ""));
    EXPECT_FALSE(asked("small", "AXChildren"));
    EXPECT_FALSE(asked("toolbar", "AXChildren"));
    // A pane of groups without a sheet: nothing, within the search's bounds.
    EXPECT_FALSE(AXSheet::sheetInPane(backend.element("a")).has_value());
    const auto itself = AXSheet::sheetInPane(backend.element("sheet"));
    ASSERT_TRUE(itself.has_value());
    EXPECT_EQ(backend.idOf(*itself), "sheet");
}

} // namespace
