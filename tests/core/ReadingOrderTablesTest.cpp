#include "ReadingOrderTables.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::ReadingOrderEngine;
using test::engineLine;

namespace {

struct Cell
{
    std::u16string text;
    double x;
    double width = 40;
};

// One text row of cells 10 high at the given top edge, appended to lines.
void addRow(std::vector<Line>& lines, double y, const std::vector<Cell>& cells)
{
    for (const Cell& cell : cells) {
        lines.push_back(engineLine(cell.text, ScreenRect(cell.x, y, cell.width, 10)));
    }
}

std::vector<std::u16string> texts(const std::vector<Line>& lines)
{
    std::vector<std::u16string> result;
    for (const Line& line : lines) {
        result.push_back(line.text);
    }
    return result;
}

std::vector<std::u16string> paragraphTexts(const Block& table)
{
    std::vector<std::u16string> result;
    for (const Paragraph& p : tableParagraphs(table)) {
        result.push_back(p.text);
    }
    return result;
}

} // namespace

TEST(ReadingOrderTablesTest, PricedRowsUnderAHeaderMakeATable)
{
    std::vector<Line> lines;
    addRow(lines, 0, { { u"Item", 0 }, { u"Price", 100 } });
    addRow(lines, 15, { { u"Apple", 0 }, { u"1.20", 100 } });
    addRow(lines, 30, { { u"Pear", 0 }, { u"0.95", 100 } });
    addRow(lines, 45, { { u"Plum 😀", 0 }, { u"2.10", 100 } });
    addRow(lines, 80, { { u"A closing remark below the table.", 0, 200 } });

    const TableSearch found = detectTables(lines);
    ASSERT_EQ(found.tables.size(), 1u);
    const Block& table = found.tables.front();
    ASSERT_TRUE(table.tableRows && table.tableColumns);
    EXPECT_EQ(table.tableRows->size(), 4u);
    EXPECT_EQ(*table.tableColumns, (std::vector<ScreenRect> { ScreenRect(0, 0, 40, 55), ScreenRect(100, 0, 40, 55) }));
    EXPECT_EQ(table.rect, ScreenRect(0, 0, 140, 55));
    EXPECT_EQ(texts(found.rest), std::vector<std::u16string> { u"A closing remark below the table." });

    const auto paragraphs = tableParagraphs(table);
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(paragraphs[0].text, u"Table with columns: Item, Price.");
    EXPECT_EQ(paragraphs[1].text, u"Apple. Price: 1.20.");
    EXPECT_EQ(paragraphs[3].text, u"Plum 😀. Price: 2.10.");
    for (const Paragraph& p : paragraphs) {
        EXPECT_EQ(p.role, BlockRole::Table);
        EXPECT_EQ(p.lineOffsets, (std::vector<std::int64_t> { 0, 0 }));
        EXPECT_EQ(p.lines.size(), 2u);
    }
    EXPECT_EQ(paragraphs[1].rect, ScreenRect(0, 15, 140, 10));
}

TEST(ReadingOrderTablesTest, WhatLooksTabular)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Cell>> rows;
        bool table;
    };
    const std::u16string long21 = u"twenty-one characters";
    const Case cases[] = {
        { "two rows", { { { u"a", 0 }, { u"1", 100 } }, { { u"b", 0 }, { u"2", 100 } } }, false },
        { "single lines", { { { u"1", 0 } }, { { u"2", 0 } }, { { u"3", 0 } } }, false },
        { "names and prices",
            { { { u"a", 0 }, { u"1", 100 } }, { { u"b", 0 }, { u"2", 100 } }, { { u"c", 0 }, { u"3", 100 } } }, true },
        { "two columns of words",
            { { { u"red", 0 }, { u"sky", 100 } }, { { u"green", 0 }, { u"sea", 100 } },
                { { u"blue", 0 }, { u"sun", 100 } } },
            false },
        { "three columns of words",
            { { { u"red", 0 }, { u"sky", 100 }, { u"up", 200 } },
                { { u"green", 0 }, { u"sea", 100 }, { u"down", 200 } },
                { { u"blue", 0 }, { u"sun", 100 }, { u"left", 200 } } },
            true },
        { "three columns of long cells",
            { { { long21, 0, 90 }, { long21, 100, 90 }, { long21, 200, 90 } },
                { { long21, 0, 90 }, { long21, 100, 90 }, { long21, 200, 90 } },
                { { long21, 0, 90 }, { long21, 100, 90 }, { long21, 200, 90 } } },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Line> lines;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            addRow(lines, 15.0 * static_cast<double>(r), c.rows[r]);
        }
        const TableSearch found = detectTables(lines);
        EXPECT_EQ(found.tables.size(), c.table ? 1u : 0u);
        EXPECT_EQ(found.rest.size(), c.table ? 0u : lines.size());
    }
}

TEST(ReadingOrderTablesTest, WhereATableEnds)
{
    // Three priced rows at 15-point steps, then a fourth row placed by the case.
    struct Case
    {
        const char* name;
        std::vector<Cell> fourth;
        double gap; // from the third row's bottom to the fourth row's top
        std::size_t rows;
        std::size_t columns;
    };
    const Case cases[] = {
        { "gap just under 2.5 line heights", { { u"d", 0 }, { u"4", 100 } }, 24.9, 4, 2 },
        { "gap of 2.5 line heights", { { u"d", 0 }, { u"4", 100 } }, 25, 3, 2 },
        { "one new column", { { u"d", 0 }, { u"4", 100 }, { u"new", 300 } }, 5, 4, 3 },
        { "two new columns", { { u"d", 0 }, { u"new", 200 }, { u"other", 300 } }, 5, 3, 2 },
        { "only one line fits", { { u"d", 0 }, { u"new", 300 } }, 5, 3, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Line> lines;
        addRow(lines, 0, { { u"a", 0 }, { u"1", 100 } });
        addRow(lines, 15, { { u"b", 0 }, { u"2", 100 } });
        addRow(lines, 30, { { u"c", 0 }, { u"3", 100 } });
        addRow(lines, 40 + c.gap, c.fourth);
        const TableSearch found = detectTables(lines);
        ASSERT_EQ(found.tables.size(), 1u);
        EXPECT_EQ(found.tables[0].tableRows->size(), c.rows);
        EXPECT_EQ(found.tables[0].tableColumns->size(), c.columns);
        EXPECT_EQ(found.rest.size(), c.rows == 4 ? 0u : c.fourth.size());
    }
}

TEST(ReadingOrderTablesTest, RowsAndARejectedStart)
{
    // A line overlapping the first line of a row by exactly half the smaller height starts a new row.
    std::vector<Line> lines;
    addRow(lines, 0, { { u"left", 0 } });
    lines.push_back(engineLine(u"right", ScreenRect(100, 5, 40, 10)));
    EXPECT_EQ(texts(detectTables(lines).rest), (std::vector<std::u16string> { u"left", u"right" }));

    // The first row's columns fit nothing below it, so its group is rejected and the next row starts the table.
    lines.clear();
    addRow(lines, 0, { { u"Heading one", 0, 20 }, { u"Heading two", 200, 20 } });
    addRow(lines, 15, { { u"a", 60 }, { u"1", 300 } });
    addRow(lines, 30, { { u"b", 60 }, { u"2", 300 } });
    addRow(lines, 45, { { u"c", 60 }, { u"3", 300 } });
    const TableSearch found = detectTables(lines);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].tableRows->size(), 3u);
    EXPECT_EQ(texts(found.rest), (std::vector<std::u16string> { u"Heading one", u"Heading two" }));
}

TEST(ReadingOrderTablesTest, ATableAtTheEndOfALongRunOfAlignedRows)
{
    // Twenty rows of two prose columns run straight into four rows of figures in the same columns.
    // Judged from row i on, 8 figures among 2 x (24 - i) cells are a quarter from row 8 on, so the
    // table runs from row 8 to the end and the first eight rows stay text.
    std::vector<Line> lines;
    for (int r = 0; r < 24; ++r) {
        const double y = 15.0 * r;
        if (r < 20) {
            addRow(lines, y,
                { { u"a line of prose in the left column", 0, 200 }, { u"and more prose on the right", 250, 200 } });
        } else {
            addRow(lines, y, { { u"12.5", 0 }, { u"40 %", 250 } });
        }
    }
    const TableSearch found = detectTables(lines);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].tableRows->size(), 16u);
    EXPECT_EQ(found.tables[0].rect.minY(), 120);
    EXPECT_EQ(found.rest.size(), 16u);
}

TEST(ReadingOrderTablesTest, RestIsInRowOrderWhenThereIsNoTable)
{
    std::vector<Line> lines;
    addRow(lines, 30, { { u"third", 0 } });
    addRow(lines, 0, { { u"second", 100 }, { u"first", 0 } });
    EXPECT_EQ(texts(detectTables(lines).rest), (std::vector<std::u16string> { u"first", u"second", u"third" }));
    EXPECT_TRUE(detectTables({}).tables.empty());
}

TEST(ReadingOrderTablesTest, CellsFollowTheColumns)
{
    Block table;
    table.tableColumns = std::vector<ScreenRect> { ScreenRect(0, 0, 50, 10), ScreenRect(100, 0, 50, 10) };
    // Outside every column: the first empty cell. Two lines over one column share its cell.
    table.tableRows = std::vector<std::vector<Line>> {
        { engineLine(u"between", ScreenRect(60, 0, 30, 10)), engineLine(u"right", ScreenRect(100, 0, 40, 10)) },
    };
    EXPECT_EQ(paragraphTexts(table), std::vector<std::u16string> { u"Row 1: between, right." });
    table.tableRows = std::vector<std::vector<Line>> {
        { engineLine(u"a", ScreenRect(0, 0, 20, 10)), engineLine(u"b", ScreenRect(25, 0, 20, 10)) },
    };
    EXPECT_EQ(paragraphTexts(table), std::vector<std::u16string> { u"Row 1: a b, blank." });
    EXPECT_TRUE(tableParagraphs(Block {}).empty());
}
