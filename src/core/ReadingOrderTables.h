#pragma once

#include "ReadingOrderLayout.h"

#include <vector>

namespace sayloft::ReadingOrderEngine {

// Tables among recognised lines: runs of at least three text rows whose lines line up in columns
// and look tabular (many numbers, or three or more columns of short cells). Pure functions.

struct TableSearch
{
    std::vector<Block> tables; // top to bottom
    std::vector<Line> rest; // every line outside the tables, row by row, each row left to right
};

// Forms rows of the lines, finds the tables among them and hands back the other lines.
TableSearch detectTables(std::vector<Line> lines);

// One paragraph of role table per row, its text the row's spoken form, every line offset 0.
std::vector<Paragraph> tableParagraphs(const Block& table);

} // namespace sayloft::ReadingOrderEngine
