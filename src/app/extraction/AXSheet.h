#pragma once

#include "extraction/AXLeafWalk.h"

#include <optional>
#include <vector>

namespace sayloft {

// Spreadsheets of other applications: a table too large for its rows to be listed (a sheet's
// million rows), whose back end lists only the rows and cells on screen. Such a table is read as
// text in reading order, its rows one after the other and each row's cells in order, rather than
// as a table of column names and rows; reading on below the window scrolls it. Every function
// makes accessibility requests: run them on the extractor's queue.
namespace AXSheet {

using Leaf = AccessibilityExtractor::Leaf;

// Whether a table's cell count ("AXRowCount" times "AXColumnCount") makes it a sheet: one request.
bool isSheet(const AXElement& table);

// Elements looked at, and levels gone down, below a focused pane in search of its sheet.
constexpr int kPaneSearchLimit = 100;
constexpr int kPaneSearchDepth = 5;

// The sheet a focused pane shows: a spreadsheet keeps the focus on its window's pane, not on a
// cell, while cells are selected. The pane itself when it is a sheet; else, breadth first through
// its groups, scroll areas and the tables that tell no counts (a spreadsheet's document), the first
// table whose counts make it a sheet. Menus, tool bars, texts and tables that tell their counts
// are not looked into, so no table is asked for its children; at most kPaneSearchLimit elements,
// kPaneSearchDepth levels down, two requests a level. Absent when the pane holds no sheet within
// those bounds.
std::optional<AXElement> sheetInPane(const AXElement& pane);

// The row of a sheet that holds the chain's first element (`chain` innermost first, `sheet` in it):
// the sheet's child in the chain, when it is a row. Absent otherwise. One request.
std::optional<AXElement> rowInChain(const std::vector<AXElement>& chain, const AXElement& sheet);

// The leaves of a sheet's cells, in reading order, as one leaf a row: the texts of the cells drawn
// on one line joined by a comma and a blank, so that each cell is heard apart, and each row
// beginning a paragraph of its own. `pointed`, when given, is the leaf read first: the rest of its
// row goes on its line. No request.
std::vector<Leaf> rowsOf(const std::vector<Leaf>& cells, const Leaf* pointed = nullptr);

} // namespace AXSheet
} // namespace sayloft
