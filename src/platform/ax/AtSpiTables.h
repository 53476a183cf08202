#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiBoundedBatches.h"
#include "AtSpiRequests.h"

#include <optional>
#include <utility>
#include <string_view>
#include <vector>

namespace sayloft::atspi {

// Tables: their counts, rows, columns and column headers; the rows and columns made up for
// tables that list only cells, and what they answer; the cell at a column and row. A large table
// (a spreadsheet's million rows) is never asked for its children, nor for all its cells: an
// application makes an object for every child it lists, and would be busy for hours; only the
// rows and columns on screen are listed. Lives for one call of the back end.
class AtSpiTables
{
public:
    // At most this many rows and columns of a large table are taken as shown.
    static constexpr int kMaxShownRows = 200;
    static constexpr int kMaxShownColumns = 64;

    explicit AtSpiTables(Backend& backend)
        : m(backend)
    {
    }

    // Whether the request's object is a large table, from its counts.
    bool isLarge(Request& r);
    // Whether the object is a large table: asks its counts when it offers the table interface.
    bool isLarge(AXNodeId id, int timeout);
    // The rows and columns of a large table on screen: the cells at its frame's corners, else its
    // first rows and columns; remembered for a moment.
    ShownCells shown(const AtSpiRef& table, AXNodeId tableId, int rows, int columns, int timeout);

    // AXRowCount, AXColumnCount, AXRows, AXColumns or AXColumnHeaderUIElements.
    AXResult<AXValue> table(Request& r, AXNodeId id, std::string_view name);
    // Rows (or columns) made up for a table that lists only cells.
    AXResult<AXValue> rowsOf(Request& r, AXNodeId tableId, bool columns);
    // The made-up row of a cell of such a table; nothing when the table cannot tell.
    std::optional<AXNodeId> rowOfCell(Request& r, const AtSpiRef& table, AXNodeId tableId);
    // What a made-up row or column answers; `cells`, when given, are its cells, asked for already.
    AXResult<AXValue> readLine(const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame,
        const AXResult<std::vector<AXNodeId>>* cells = nullptr);
    AXResult<ScreenRect> lineFrame(const Node& n);
    // The cells of several made-up rows or columns, and with `framed` their frames, as readLine
    // gives them, in a round trip for all the lines' cells, one for what the cells are and one for
    // their frames, where one line after the other takes three each: a walk asks for a screenful
    // of a sheet's rows at a time. A few hundred questions at a time, all within the longest
    // time-out of the lines' tables: a line whose questions were not all sent by then fails with
    // CannotComplete.
    struct LineParts
    {
        AXResult<std::vector<AXNodeId>> cells = AXError::NoValue;
        std::optional<AXResult<ScreenRect>> frame;
    };
    std::vector<LineParts> linesTogether(const std::vector<Node>& lines, bool framed);
    // The texts of the cells selected in a large table, in order: a line for each row, its cells
    // joined by a comma and a blank, empty cells left out; nothing when fewer than two cells are
    // selected (the cell cursor alone). At most kMaxSelectedCells cells are read, and no more than
    // the table tells within `timeout`.
    std::optional<std::u16string> selectedCells(const AtSpiRef& table, int timeout);
    static constexpr int kMaxSelectedCells = 2000;
    // AXCellForColumnAndRow of the table `n`.
    AXResult<AXValue> cellAt(const Node& n, AXNodeId node, const AXValue& parameter);

private:
    // Which cells of a row (or of a column) of a table that lists only cells are listed: all of
    // them, or of a large table, those on screen.
    struct LineSpan
    {
        int first = 0;
        int last = -1;
        bool large = false;
    };
    AXResult<LineSpan> spanOf(const Node& n);
    // The cells of a row (or of a column) of a table that lists only cells; of a large table, those
    // on screen.
    AXResult<std::vector<AXNodeId>> cellsOf(const Node& n);
    // The questions for the cells of `span` of a row (or of a column), and the cells their answers
    // name.
    std::vector<QDBusMessage> cellQuestions(const Node& n, const LineSpan& span);
    std::vector<AXNodeId> cellsAnswered(
        const Node& n, const LineSpan& span, std::vector<QDBusMessage>::const_iterator answers);
    // The frames of cells, united, on screen; NoValue when none has one.
    AXResult<ScreenRect> unitedFrame(
        std::vector<QDBusMessage>::const_iterator answers, std::size_t count, const Placement& place);
    // The row and column of each cell of `table`, told by its index; nothing for a cell when the
    // table cannot tell, or its questions were not sent in time. Two round trips for a few hundred.
    std::vector<std::optional<std::pair<int, int>>> placesOfCells(
        const AtSpiRef& table, const std::vector<AtSpiRef>& cells, AtSpiBoundedBatches& batches, int timeout);
    // The number of rows and columns of a table (none below zero): those told a moment ago, else
    // asked in one round trip; the error when it does not tell.
    AXResult<std::pair<int, int>> counts(const AtSpiRef& table, AXNodeId tableId, int timeout);
    // Sends batches of questions on the bus.
    AtSpiBoundedBatches::Send sender();

    Backend& m;
};

} // namespace sayloft::atspi
