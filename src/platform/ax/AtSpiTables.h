#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiRequests.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sayloft::atspi {

// Tables: their counts, rows, columns and column headers; the rows and columns made up for
// tables that list only cells, and what they answer; the cell at a column and row. Lives for one
// call of the back end.
class AtSpiTables
{
public:
    explicit AtSpiTables(Backend& backend)
        : m(backend)
    {
    }

    // AXRowCount, AXColumnCount, AXRows, AXColumns or AXColumnHeaderUIElements.
    AXResult<AXValue> table(Request& r, AXNodeId id, std::string_view name);
    // Rows (or columns) made up for a table that lists only cells.
    AXResult<AXValue> rowsOf(Request& r, AXNodeId tableId, bool columns);
    // The made-up row of a cell of such a table; nothing when the table cannot tell.
    std::optional<AXNodeId> rowOfCell(Request& r, const AtSpiRef& table, AXNodeId tableId);
    // What a made-up row or column answers.
    AXResult<AXValue> readLine(const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame);
    AXResult<ScreenRect> lineFrame(const Node& n);
    // AXCellForColumnAndRow of the table `n`.
    AXResult<AXValue> cellAt(const Node& n, AXNodeId node, const AXValue& parameter);

private:
    // The cells of a row (or of a column) of a table that lists only cells.
    AXResult<std::vector<AXNodeId>> cellsOf(const Node& n);

    Backend& m;
};

} // namespace sayloft::atspi
