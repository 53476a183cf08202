#pragma once

#include "TableReading.h"
#include "extraction/AXLeafWalk.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Reads a table of another application one row per line, with its column names, from the row
// under the pointer on: one leaf per spoken line, attached to the row element it speaks of. Cell
// texts are gathered with the leaf walk and spend its budget. Run on the extractor's queue.
namespace AXTableReader {

using Leaf = AccessibilityExtractor::Leaf;
using Budget = AccessibilityExtractor::Budget;

// Only this many row elements are read.
inline constexpr std::size_t kRowLimit = 400;

// The spoken lines of a table and the row element each belongs to: pure arithmetic over the cell
// texts, so that tests can check it without a tree.
struct TablePlan
{
    TableModel model;
    std::int64_t headerShift = 0; // 1 when the model took or dropped the first row as column names
    std::int64_t startRow = 0; // the first body row spoken
    std::vector<std::u16string> lines; // the spoken lines, a column line first when there is one
    std::vector<std::size_t> rowOfLine; // for each line, the position of its row element

    bool operator==(const TablePlan&) const = default;
};

// `rows` are the cell texts of the kept row elements in order (empty rows included), `header` the
// column-header texts when the table names any, `pointedRow` the position of the pointed row
// element among the kept rows.
TablePlan plan(std::vector<std::vector<std::u16string>> rows, std::optional<std::vector<std::u16string>> header,
    std::optional<std::size_t> pointedRow);

// A cell's text from the texts gathered inside it: joined with single blanks, white space runs
// collapsed, no blank at either end.
std::u16string joinCellTexts(const std::vector<std::u16string>& texts);

// The texts of cells or header cells, gathered with the walk's budget, and how many of them, from
// the first, were read whole: the cell being read when the budget ran out may have lost part of its
// text, and a cell reached after it reads empty.
struct CellTexts
{
    std::vector<std::u16string> texts;
    std::size_t whole = 0;
};
CellTexts texts(const AccessibilityExtractor& extractor, const std::vector<AXElement>& cells, Budget& budget);

// The leaves of a table from the pointed row on (from the first row without one); absent when the
// table has no rows, or is a sheet (AXSheet), so that the walk reads it as an ordinary container. A table is spoken the same
// way whatever the budget: its column names are read first, and the rows end before the first row
// the budget did not let it read whole (none when it did not even let it read the names), so that a
// quick walk cut inside the table gives the first lines of the full read's table, never a row
// without its last cells or its column names.
std::optional<std::vector<Leaf>> tableLeaves(const AccessibilityExtractor& extractor, const AXElement& table,
    const std::optional<AXElement>& pointedRow, Budget& budget);

} // namespace AXTableReader
} // namespace sayloft
