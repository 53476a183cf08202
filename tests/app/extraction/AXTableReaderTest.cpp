#include "extraction/AXTableReader.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using namespace sayloft;
using Budget = AccessibilityExtractor::Budget;
using Leaf = AccessibilityExtractor::Leaf;
using Rows = std::vector<std::vector<std::u16string>>;

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

TEST(TablePlanTest, StartRowHeaderShiftAndTheRowOfEachLine)
{
    const Rows prices { { u"Name", u"Price" }, { u"Apple", u"1.20" }, { u"Pear", u"0.95" }, { u"Plum", u"2.10" } };
    struct Case
    {
        const char* name;
        Rows rows;
        std::optional<std::vector<std::u16string>> header;
        std::optional<std::size_t> pointed;
        std::int64_t shift;
        std::int64_t start;
        std::vector<std::u16string> lines;
        std::vector<std::size_t> rowOfLine;
    };
    const std::vector<Case> cases {
        { "first row taken as names, pointed at the third row", prices, std::nullopt, 2, 1, 1,
            { u"Pear. Price: 0.95.", u"Plum. Price: 2.10." }, { 2, 3 } },
        { "pointed at the names: the column line rides on the first row", prices, std::nullopt, 0, 1, 0,
            { u"Table with columns: Name, Price.", u"Apple. Price: 1.20.", u"Pear. Price: 0.95.",
                u"Plum. Price: 2.10." },
            { 0, 1, 2, 3 } },
        { "no pointed row reads from the top", prices, std::nullopt, std::nullopt, 1, 0,
            { u"Table with columns: Name, Price.", u"Apple. Price: 1.20.", u"Pear. Price: 0.95.",
                u"Plum. Price: 2.10." },
            { 0, 1, 2, 3 } },
        { "given names repeated by the first row", prices, std::vector<std::u16string> { u"Name", u"Price" }, 1, 1, 0,
            { u"Table with columns: Name, Price.", u"Apple. Price: 1.20.", u"Pear. Price: 0.95.",
                u"Plum. Price: 2.10." },
            { 0, 1, 2, 3 } },
        { "words only: no names, no shift", { { u"red", u"warm" }, { u"blue", u"cold" } }, std::nullopt, 1, 0, 1,
            { u"Row 2: blue, cold." }, { 1 } },
        { "empty rows count as positions but not in the shift",
            { {}, { u"red", u"warm" }, { u"", u" " }, { u"blue", u"cold" }, { u"green", u"calm" } }, std::nullopt, 2, 0,
            2, { u"Row 3: green, calm." }, { 2 } },
        { "a pointed row past the body speaks nothing", { { u"red", u"warm" }, {} }, std::nullopt, 1, 0, 1, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = AXTableReader::plan(c.rows, c.header, c.pointed);
        EXPECT_EQ(plan.headerShift, c.shift);
        EXPECT_EQ(plan.startRow, c.start);
        EXPECT_EQ(plan.lines, c.lines);
        EXPECT_EQ(plan.rowOfLine, c.rowOfLine);
    }
}

TEST(TablePlanTest, CellTextsJoinWithSingleBlanks)
{
    EXPECT_EQ(AXTableReader::joinCellTexts({ u"  Fresh\n", u"green  apples ", u"\u00A0😀" }), u"Fresh green apples 😀");
    EXPECT_EQ(AXTableReader::joinCellTexts({ u" \n" }), u"");
    EXPECT_EQ(AXTableReader::joinCellTexts({}), u"");
}

// A table page: `rows` of cell texts, the rows named by "AXRows" or only present as "AXRow" children,
// with optional column-header cells.
std::string tablePage(int pid, const std::vector<std::vector<std::string>>& rows, bool rowsAttribute,
    const std::vector<std::string>& headerCells = {})
{
    const auto id = [pid](const std::string& rest) { return "t" + std::to_string(pid) + rest; };
    auto rowNodes = nlohmann::json::array();
    auto rowRefs = nlohmann::json::array();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto cells = nlohmann::json::array();
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Each cell's text comes in two static texts, with line breaks and double blanks.
            cells.push_back({ { "role", "AXCell" },
                { "children",
                    { { { "role", "AXStaticText" }, { "value", rows[r][c] + "\n" } },
                        { { "role", "AXStaticText" }, { "value", "  " } } } } });
        }
        rowNodes.push_back({ { "id", id(".r" + std::to_string(r)) }, { "role", "AXRow" },
            { "frame", { 0, 20 * r, 300, 20 } }, { "children", cells } });
        rowRefs.push_back({ { "element", id(".r" + std::to_string(r)) } });
    }
    auto children = rowNodes;
    auto headerRefs = nlohmann::json::array();
    for (std::size_t h = 0; h < headerCells.size(); ++h) {
        const auto cellId = id(".h" + std::to_string(h));
        children.push_back({ { "id", cellId }, { "role", "AXCell" },
            { "children", { { { "role", "AXStaticText" }, { "value", headerCells[h] } } } } });
        headerRefs.push_back({ { "element", cellId } });
    }
    nlohmann::json table = { { "id", id("") }, { "role", "AXTable" }, { "children", children } };
    if (rowsAttribute) {
        table["attributes"]["AXRows"] = rowRefs;
    }
    if (!headerCells.empty()) {
        table["attributes"]["AXColumnHeaderUIElements"] = headerRefs;
    }
    return nlohmann::json { { "applications", { { { "pid", pid }, { "children", { table } } } } } }.dump();
}

class AXTableReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(h.backend.loadFile(test::fixturePath("ax/webtable.json")), std::nullopt); }

    void TearDown() override { h.expectNoRequestsOnMainThread(); }

    std::optional<std::vector<Leaf>> read(std::string_view table, std::string_view row, Budget& budget)
    {
        auto outcome = test::awaitTask(h.extractor.run([&, t = h.backend.element(table), r = h.backend.element(row)] {
            return AXTableReader::tableLeaves(h.extractor, t, r.isNull() ? std::nullopt : std::optional(r), budget);
        }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value ? *outcome.value : std::nullopt;
    }
    std::optional<std::vector<Leaf>> read(std::string_view table, std::string_view row = {})
    {
        Budget budget(h.clock, 100000, 10000000, kNever);
        return read(table, row, budget);
    }

    // The leaves a walk gathers below an element.
    std::vector<Leaf> walk(std::string_view root)
    {
        auto outcome = test::awaitTask(h.extractor.run([this, element = h.backend.element(root)] {
            Budget budget(h.clock, 1000, 100000, kNever);
            std::vector<Leaf> leaves;
            AXLeafWalk::collect(h.extractor, element, leaves, budget, { false, true, false });
            return leaves;
        }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value.value_or(std::vector<Leaf> {});
    }

    std::vector<std::string> rowsOf(const std::vector<Leaf>& leaves)
    {
        std::vector<std::string> out;
        for (const auto& leaf : leaves) {
            EXPECT_TRUE(leaf.isTableRow);
            EXPECT_FALSE(leaf.isHeading);
            out.push_back(h.backend.idOf(leaf.element));
        }
        return out;
    }
    static std::vector<std::u16string> textsOf(const std::vector<Leaf>& leaves)
    {
        std::vector<std::u16string> out;
        for (const auto& leaf : leaves) {
            out.push_back(leaf.text);
        }
        return out;
    }

    test::AXExtractorHarness h;
};

TEST_F(AXTableReaderTest, ReadsFromThePointedRowOnWithEachRowsFrame)
{
    const auto leaves = read("table.t", "table.r2");
    ASSERT_TRUE(leaves);
    EXPECT_EQ(textsOf(*leaves), (std::vector<std::u16string> { u"Pear. Price: 0.95.", u"Plum. Price: 2.10." }));
    EXPECT_EQ(rowsOf(*leaves), (std::vector<std::string> { "table.r2", "table.r3" }));
    EXPECT_EQ(leaves->front().frame, ScreenRect(10, 100, 200, 20));
}

TEST_F(AXTableReaderTest, RowsFoundOnlyAsChildrenReadTheSame)
{
    const std::vector<std::vector<std::string>> rows { { "Name", "Price" }, { "Apple", "1.20" }, { "Pear", "0.95" } };
    ASSERT_EQ(h.backend.loadJson(tablePage(901, rows, true)), std::nullopt);
    ASSERT_EQ(h.backend.loadJson(tablePage(902, rows, false)), std::nullopt);
    const auto named = read("t901", "t901.r2");
    const auto children = read("t902", "t902.r2");
    ASSERT_TRUE(named && children);
    EXPECT_EQ(textsOf(*named), std::vector<std::u16string> { u"Pear. Price: 0.95." });
    EXPECT_EQ(textsOf(*children), textsOf(*named));
}

TEST_F(AXTableReaderTest, GivenColumnNamesAreUsedAndTheirRepeatDropped)
{
    const std::vector<std::vector<std::string>> rows { { "Name", "Price" }, { "Apple", "1.20" } };
    ASSERT_EQ(h.backend.loadJson(tablePage(903, rows, true, { "Name", "Price" })), std::nullopt);
    const auto leaves = read("t903", "t903.r0");
    ASSERT_TRUE(leaves);
    EXPECT_EQ(textsOf(*leaves),
        (std::vector<std::u16string> { u"Table with columns: Name, Price.", u"Apple. Price: 1.20." }));
    EXPECT_EQ(rowsOf(*leaves), (std::vector<std::string> { "t903.r0", "t903.r1" }));
}

TEST_F(AXTableReaderTest, OnlyTheFirst400RowsAreRead)
{
    std::vector<std::vector<std::string>> rows { { "Item", "Count" } };
    for (int i = 1; i < 1000; ++i) {
        rows.push_back({ "Item " + std::to_string(i), std::to_string(i) });
    }
    ASSERT_EQ(h.backend.loadJson(tablePage(904, rows, true)), std::nullopt);
    const auto leaves = read("t904");
    ASSERT_TRUE(leaves);
    ASSERT_EQ(leaves->size(), 400u); // the column line and 399 body rows
    EXPECT_EQ(leaves->back().text, u"Item 399. Count: 399.");
    EXPECT_EQ(h.backend.idOf(leaves->back().element), "t904.r399");
}

TEST_F(AXTableReaderTest, ATableWithoutRowsIsReadAsAContainer)
{
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 905, "children": [
        {"id": "t905.web", "role": "AXWebArea", "children": [
            {"id": "t905", "role": "AXTable", "children": [{"role": "AXStaticText", "value": "Loose text"}]}]}]}]})"),
        std::nullopt);
    EXPECT_EQ(read("t905"), std::nullopt);
    EXPECT_EQ(textsOf(walk("t905.web")), std::vector<std::u16string> { u"Loose text" });
}

// A sheet of a million rows lists only the rows on screen: the walk reads them as text, row by
// row and each row's cells in order, its empty cells left out, and asks for nothing beyond them.
TEST_F(AXTableReaderTest, ASheetIsReadAsTextInReadingOrderWithinWhatItLists)
{
    const std::vector<std::vector<std::string>> shown { { "Item", "Qty", "" }, { "Apple", "", "3.75" },
        { "", "", "" }, { "Pear", "12", "0.95" } };
    auto page = nlohmann::json::parse(tablePage(906, shown, true));
    auto& sheet = page["applications"][0]["children"][0];
    sheet["attributes"]["AXRowCount"] = 1048576;
    sheet["attributes"]["AXColumnCount"] = 16384;
    page["applications"][0]["id"] = "app906";
    ASSERT_EQ(h.backend.loadJson(page.dump()), std::nullopt);
    h.backend.clearCalls();
    EXPECT_EQ(read("t906"), std::nullopt);
    EXPECT_EQ(textsOf(walk("app906")),
        (std::vector<std::u16string> { u"Item\n", u"Qty\n", u"Apple\n", u"3.75\n", u"Pear\n", u"12\n", u"0.95\n" }));
    const auto calls = h.backend.calls();
    EXPECT_LT(calls.size(), 80U);
    for (const auto& call : calls) {
        EXPECT_EQ(call.find("AXCellForColumnAndRow"), std::string::npos) << call;
        EXPECT_EQ(call.find("AXColumnHeaderUIElements"), std::string::npos) << call;
    }
}

TEST_F(AXTableReaderTest, TheWalkHandsTablesToTheReader)
{
    EXPECT_EQ(textsOf(walk("table.web")),
        (std::vector<std::u16string> { u"Prices", u"Table with columns: Name, Price.", u"Apple. Price: 1.20.",
            u"Pear. Price: 0.95.", u"Plum. Price: 2.10.", u"Prices change daily." }));
}

TEST_F(AXTableReaderTest, RowsAndCellsAreAskedForTogetherNotOneByOne)
{
    // Every request about a row, a cell or a cell's text takes 0.01 s; requests asked together take it once.
    for (int r = 0; r < 4; ++r) {
        const std::string row = "table.r" + std::to_string(r);
        h.backend.delay(row, "attributes", 0.01);
        for (int c = 0; c < 2; ++c) {
            const std::string cell = row + ".c" + std::to_string(c);
            h.backend.delay(cell, "attributes", 0.01);
            h.backend.delay(cell + ".text", "attributes", 0.01);
        }
    }
    h.clock.set(0);
    const auto leaves = read("table.t");
    ASSERT_TRUE(leaves);
    EXPECT_EQ(leaves->size(), 4u);
    // The rows' cells, the cells, the cells' texts, the spoken rows' frames: four requests, where
    // one by one they were twenty-four.
    EXPECT_NEAR(h.clock.now(), 0.04, 1e-9);
}

TEST_F(AXTableReaderTest, TheRowTheBudgetRanOutInIsLeftToTheNextRead)
{
    // Two visits per cell (the cell and its text): the eleventh visit is the second cell of the third
    // row, which would be spoken without its price.
    Budget budget(h.clock, 11, 100000, kNever);
    const auto leaves = read("table.t", {}, budget);
    ASSERT_TRUE(leaves);
    EXPECT_TRUE(budget.isExhausted());
    EXPECT_EQ(textsOf(*leaves),
        (std::vector<std::u16string> { u"Table with columns: Name, Price.", u"Apple. Price: 1.20." }));
    // Rows are asked for their cells a few at a time and cells are asked for ahead of the walk, so
    // the row after the one that spent the budget was asked for its cells; nothing inside them is read.
    const auto calls = h.backend.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                  [](const auto& c) { return c.starts_with("table.r3.") && c.find(".text ") != std::string::npos; }),
        0);
}

// A table that names its columns, read with ever smaller budgets as a quick walk cut inside it
// reads it: every cut read speaks the first lines of the whole read, never a row without its names
// or its last cells.
TEST_F(AXTableReaderTest, ACutReadSpeaksTheFirstLinesOfTheWholeRead)
{
    const std::vector<std::vector<std::string>> rows { { "Vessel", "Captain", "Berth", "Catch" },
        { "Seagull", "Marta Olsen", "North pier", "Mackerel" }, { "Kestrel", "Jon Berg", "South pier", "Herring" },
        { "Puffin", "Ada Lund", "East quay", "Cod" } };
    ASSERT_EQ(h.backend.loadJson(tablePage(906, rows, true, { "Vessel", "Captain", "Berth", "Catch" })), std::nullopt);
    const auto whole = read("t906");
    ASSERT_TRUE(whole);
    ASSERT_EQ(textsOf(*whole),
        (std::vector<std::u16string> { u"Table with columns: Vessel, Captain, Berth, Catch.",
            u"Seagull. Captain: Marta Olsen, Berth: North pier, Catch: Mackerel.",
            u"Kestrel. Captain: Jon Berg, Berth: South pier, Catch: Herring.",
            u"Puffin. Captain: Ada Lund, Berth: East quay, Catch: Cod." }));
    bool cutInARow = false;
    for (std::int64_t visits = 1; visits < 60; ++visits) {
        SCOPED_TRACE(visits);
        Budget budget(h.clock, visits, 100000, kNever);
        const auto cut = read("t906", {}, budget);
        ASSERT_TRUE(cut);
        const auto lines = textsOf(*cut);
        ASSERT_LE(lines.size(), whole->size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), textsOf(*whole).begin()));
        cutInARow = cutInARow || (lines.size() > 1 && lines.size() < whole->size());
    }
    EXPECT_TRUE(cutInARow) << "no budget ran out inside the rows";
}

} // namespace
