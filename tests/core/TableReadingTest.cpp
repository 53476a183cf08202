#include "TableReading.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace sayloft;

namespace {

using Row = std::vector<std::u16string>;
using Rows = std::vector<Row>;

Row u16Row(const nlohmann::json& array)
{
    Row row;
    for (const auto& cell : array) {
        row.push_back(Unicode::fromUtf8(cell.get<std::string>()));
    }
    return row;
}

} // namespace

TEST(TableReadingTest, IsNumeric)
{
    const std::vector<std::pair<std::u16string, bool>> cases = {
        { u"2,450", true },
        { u"$3.5M", true },
        { u"12%", true },
        { u"30 kg", true },
        { u"Q3 2024", true },
        { u" 7\t", true },
        { u"\u0663\u0664", true },
        { u"\u00BD", true },
        { u"3 kg", false },
        { u"Item 12", false },
        { u"n/a", false },
        { u"", false },
        { u"  ", false },
        { u"5\U0001F600", true },
        { u"\U0001F600\U0001F600 5", false },
        { u"abc1", false },
    };
    for (const auto& [cell, numeric] : cases) {
        SCOPED_TRACE(Unicode::toUtf8(cell));
        EXPECT_EQ(TableReading::isNumeric(cell), numeric);
    }
}

TEST(TableReadingTest, InferGuessesTheHeaderFromTheFirstRow)
{
    struct Case
    {
        const char* name;
        Rows rows;
        std::optional<Row> header;
        TableModel expected;
    };
    const std::vector<Case> cases = {
        { "names over figures", { { u"Name", u"Price" }, { u"Widget", u"4.99" }, { u"Gadget", u"12" } }, std::nullopt,
            TableModel { Row { u"Name", u"Price" }, { { u"Widget", u"4.99" }, { u"Gadget", u"12" } } } },
        { "numeric first row", { { u"2021", u"5" }, { u"2022", u"7" } }, std::nullopt,
            TableModel { std::nullopt, { { u"2021", u"5" }, { u"2022", u"7" } } } },
        { "no figures below", { { u"Name", u"Notes" }, { u"Ann", u"likes tea" } }, std::nullopt,
            TableModel { std::nullopt, { { u"Name", u"Notes" }, { u"Ann", u"likes tea" } } } },
        { "one name only", { { u"Name", u"" }, { u"Widget", u"4" } }, Row {},
            TableModel { std::nullopt, { { u"Name", u"" }, { u"Widget", u"4" } } } },
        { "one row", { { u"Name", u"Price" } }, std::nullopt, TableModel { std::nullopt, { { u"Name", u"Price" } } } },
        { "cells trimmed, empty rows dropped", { { u" Name ", u"Price\n" }, { u" ", u"\t" }, {}, { u"x", u" 3 " } },
            std::nullopt, TableModel { Row { u"Name", u"Price" }, { { u"x", u"3" } } } },
        { "given header kept untrimmed", { { u"1", u"2" } }, Row { u" A", u"B" },
            TableModel { Row { u" A", u"B" }, { { u"1", u"2" } } } },
        { "given header, repeated once", { { u"A", u"B" }, { u"1", u"2" } }, Row { u"A", u"B" },
            TableModel { Row { u"A", u"B" }, { { u"1", u"2" } } } },
        { "given header, no rows", { { u" " } }, Row { u"A", u"B" }, TableModel { Row { u"A", u"B" }, {} } },
        { "first row differs from header", { { u"A", u"C" }, { u"1", u"2" } }, Row { u"A", u"B" },
            TableModel { Row { u"A", u"B" }, { { u"A", u"C" }, { u"1", u"2" } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableModel::infer(c.rows, c.header), c.expected);
    }
}

TEST(TableReadingTest, SpokenRows)
{
    struct Case
    {
        const char* name;
        TableModel table;
        std::size_t from;
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        { "guessed header", TableModel::infer({ { u"Name", u"Price" }, { u"Widget", u"4.99" }, { u"Gadget", u"12" } }),
            0, { u"Table with columns: Name, Price.", u"Widget. Price: 4.99.", u"Gadget. Price: 12." } },
        { "no header", TableModel::infer({ { u"2021", u"5" }, { u"2022", u"7" } }), 0,
            { u"Row 1: 2021, 5.", u"Row 2: 2022, 7." } },
        { "empty marks read blank",
            TableModel { std::nullopt, { { u"x" }, { u"-", u"n/a" }, { u"Widget", u"", u"4" } } }, 1,
            { u"Row 2: blank, blank.", u"Row 3: Widget, blank, 4." } },
        { "numeric lead takes the first name",
            TableModel { Row { u"Year", u"Sales", u"Cost" }, { { u"2023", u"5", u"-" } } }, 0,
            { u"Table with columns: Year, Sales, Cost.", u"Year 2023. Sales: 5." } },
        { "no lead cell", TableModel { Row { u"Year", u"Sales" }, { { u"N/A", u"5" } } }, 0,
            { u"Table with columns: Year, Sales.", u"Row 1. Sales: 5." } },
        { "nothing after the lead",
            TableModel { Row { u"A", u"B" }, { { u"Widget", u"\u2014" }, { u"", u"\u00B7" }, {} } }, 1,
            { u"Row 2.", u"Row 3." } },
        { "short header and long row", TableModel { Row { u"Name", u"\u2013" }, { { u"Ann", u"tea", u"\U0001F375" } } },
            0, { u"Table with columns: Name.", u"Ann. tea, \U0001F375." } },
        { "single-name header counts as none", TableModel { Row { u"Only" }, { { u"a", u"b" } } }, 0,
            { u"Table with columns: Only.", u"Row 1: a, b." } },
        { "header of empty marks", TableModel { Row { u"-", u"n/a" }, { { u"x", u"y" } } }, 0, { u"x. y." } },
        { "start past the end", TableModel { Row { u"A", u"B" }, { { u"1", u"2" } } }, 5, {} },
        { "start in the middle", TableModel { Row { u"A", u"B" }, { { u"1", u"2" }, { u"3", u"4" }, { u"5", u"6" } } },
            2, { u"A 5. B: 6." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableReading::spokenRows(c.table, c.from), c.expected);
    }
}

TEST(TableReadingTest, EmptyMarksAreExact)
{
    for (const std::u16string mark : { u"", u"-", u"\u2013", u"\u2014", u"n/a", u"N/A", u"\u00B7" }) {
        EXPECT_TRUE(TableReading::isEmptyMark(mark));
    }
    for (const std::u16string other : { u" ", u" -", u"N/a", u"na", u"0", u"--" }) {
        EXPECT_FALSE(TableReading::isEmptyMark(other));
    }
}

TEST(TableReadingTest, TableWithRepeatedHeaderRowFixture)
{
    std::ifstream file(test::fixturePath("tables/repeated-header.json"));
    ASSERT_TRUE(file.good());
    const auto fixture = nlohmann::json::parse(file);
    Rows rows;
    for (const auto& row : fixture.at("rows")) {
        rows.push_back(u16Row(row));
    }
    const auto table = TableModel::infer(rows, u16Row(fixture.at("header")));
    // Only the leading copy of the header is dropped; a later one is an ordinary row.
    EXPECT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(TableReading::spokenRows(table, 0), u16Row(fixture.at("spoken")));
}
