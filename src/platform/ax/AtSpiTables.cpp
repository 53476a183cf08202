/*
 * Answers the back end's questions about AT-SPI tables: row and column counts, synthetic row and
 * column elements, each line's cells and their united frame, column headers, the row of a cell,
 * the selected cells as text, and the cell at a given column and row. A row or column is a Node of
 * kind Row or Column that holds the table's reference, the table's id as owner and its index.
 * cellsOf interns that Node again to get the id under which the line's cells are remembered. Lines
 * of a large table span only the cells shown on screen, which are found by hit-testing two corners
 * of the table's frame. Counts, shown cells, cells of lines and rows of cells are looked up among
 * remembered results before the bus is asked.
 */
#include "AtSpiTables.h"

#include "AtSpiAttributes.h"
#include "AtSpiBoundedBatches.h"
#include "Clock.h"

#include <algorithm>

namespace sayloft::atspi {

namespace {

// Caps how many synthetic lines rowsOf makes, how many column headers are asked for and how many
// cells a line of a table that is not large spans. A table of 5000 rows gives rows 0 to 1999.
constexpr std::int64_t kMaxSyntheticRows = 2000;
// Cells whose roles are asked for together: two questions or three each.
constexpr std::size_t kIdentitiesPerBatch = AtSpiBoundedBatches::kBatchSize / 2;

// Whether two answers of GetExtents place their objects at the same non-empty place: a toolkit
// that makes a new object for a cell each time it is asked names the same cell by another path.
bool samePlace(const QDBusMessage& a, const QDBusMessage& b)
{
    const auto ra = AtSpiMessage::rect(AtSpiMessage::first(a));
    const auto rb = AtSpiMessage::rect(AtSpiMessage::first(b));
    // Indexes 2 and 3 are the width and height of the GetExtents answer. Two objects without a
    // size are never taken for the same cell, even when their boxes are equal.
    return ra && rb && *ra == *rb && (*ra)[2] > 0 && (*ra)[3] > 0;
}

// Whether an answer among [from, to) did not come in time: a line of cells is read whole or not at
// all, while an error the application answers names no cell there.
bool anyTimedOut(std::vector<QDBusMessage>::const_iterator from, std::vector<QDBusMessage>::const_iterator to)
{
    // Only CannotComplete makes the range fail. An empty range gives false.
    return std::any_of(from, to, [](const QDBusMessage& a) { return AtSpiBus::error(a) == AXError::CannotComplete; });
}

} // namespace

// Reads the counts through the request, so they share its round trip when they were announced and
// are fetched one by one otherwise. Any failure, or an identity without ITable, counts as not
// large.
bool AtSpiTables::isLarge(Request& r)
{
    if (!r.identity().has(ITable)) {
        return false;
    }
    auto rows = r.value(Fact::RowCount);
    auto columns = r.value(Fact::ColumnCount);
    return rows.ok() && columns.ok()
        && AccessibilityBackend::isLargeTable(rows.value().toLongLong(), columns.value().toLongLong());
}

// Without a request, this goes through counts, which uses remembered counts first. A missing
// identity or node, or a failed count, makes the table count as not large.
bool AtSpiTables::isLarge(AXNodeId id, int timeout)
{
    const auto ident = m.identity(id);
    const auto n = m.node(id);
    if (!ident.ok() || !ident.value().has(ITable) || !n) {
        return false;
    }
    const auto c = counts(n->ref, id, timeout);
    return c.ok() && AccessibilityBackend::isLargeTable(c.value().first, c.value().second);
}

// Both counts are asked in one round trip. The first answer that is not a reply decides the
// failure, and an answer that is not an int32 gives Failure. The raw counts are remembered and
// clamped to zero on each return, so a table answering -1 rows has 0 rows.
AXResult<std::pair<int, int>> AtSpiTables::counts(const AtSpiRef& table, AXNodeId tableId, int timeout)
{
    auto known = m.recentTableCounts(tableId);
    if (!known) {
        const auto answers
            = m.bus.callAll({ factMessage(table, Fact::RowCount), factMessage(table, Fact::ColumnCount) }, timeout);
        for (const auto& answer : answers) {
            if (answer.type() != QDBusMessage::ReplyMessage) {
                return m.failure(answer, table.bus);
            }
        }
        const auto rows = AtSpiMessage::int32(AtSpiMessage::first(answers[0]));
        const auto columns = AtSpiMessage::int32(AtSpiMessage::first(answers[1]));
        if (!rows || !columns) {
            return AXError::Failure;
        }
        known = std::pair { *rows, *columns };
        m.rememberTableCounts(tableId, *rows, *columns);
    }
    return std::pair { std::max(0, known->first), std::max(0, known->second) };
}

// The returned function captures this object, so it must not be called after this AtSpiTables is
// gone.
AtSpiBoundedBatches::Send AtSpiTables::sender()
{
    return [this](const std::vector<QDBusMessage>& asks, const std::vector<int>& timeouts) {
        return m.bus.callAll(asks, timeouts);
    };
}

// Works in two rounds: the cells' indexes in their parent first, then a row question and a column
// question for each index. A cell gets a place only when all three answers are replies and both
// numbers are at least zero.
std::vector<std::optional<std::pair<int, int>>> AtSpiTables::placesOfCells(
    const AtSpiRef& table, const std::vector<AtSpiRef>& cells, AtSpiBoundedBatches& batches, int timeout)
{
    std::vector<std::optional<std::pair<int, int>>> out(cells.size());
    std::vector<QDBusMessage> asks;
    for (const auto& cell : cells) {
        asks.push_back(AtSpiMessage::method(cell, "org.a11y.atspi.Accessible", "GetIndexInParent"));
    }
    const auto indexes = batches.callAll(asks, std::vector<int>(asks.size(), timeout)).replies;
    asks.clear();
    for (const auto& index : indexes) {
        // A failed index reads as 0 here and is still asked about. Its place is thrown away below
        // because the index answer is checked there.
        const int i = AtSpiMessage::first(index).toInt();
        asks.push_back(AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetRowAtIndex", { i }));
        asks.push_back(AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetColumnAtIndex", { i }));
    }
    const auto where = batches.callAll(asks, std::vector<int>(asks.size(), timeout)).replies;
    // The second round asked two questions per cell, row before column, so cell c's answers sit at
    // 2c and 2c+1.
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const auto& row = where[2 * c];
        const auto& column = where[2 * c + 1];
        const int r = AtSpiMessage::first(row).toInt();
        const int k = AtSpiMessage::first(column).toInt();
        if (indexes[c].type() == QDBusMessage::ReplyMessage && row.type() == QDBusMessage::ReplyMessage
            && column.type() == QDBusMessage::ReplyMessage && r >= 0 && k >= 0) {
            out[c] = std::pair { r, k };
        }
    }
    return out;
}

// Gives the first and last row and column to present for a large table. The result is remembered
// whether it came from the hit-test or from the fallback, so a failed hit-test is not repeated
// while the remembered value is used.
ShownCells AtSpiTables::shown(const AtSpiRef& table, AXNodeId tableId, int rows, int columns, int timeout)
{
    if (const auto known = m.recentShownCells(tableId)) {
        return *known;
    }
    // Without a place on screen: the first rows and columns.
    ShownCells out;
    // With 0 rows the last row is -1, which gives an empty span.
    out.lastRow = std::min(rows, kMaxShownRows) - 1;
    out.lastColumn = std::min(columns, kMaxShownColumns) - 1;
    const auto place = m.placement(tableId);
    if (place) {
        const auto frame = AtSpiMessage::rect(
            AtSpiMessage::first(m.bus.call(factMessage(table, Fact::Extents, place->coordType), timeout)));
        const auto rect = frame ? extentsRect(*frame) : std::nullopt;
        // Anything narrower or shorter than this could put the inset corner points on the wrong
        // side of each other or outside the frame.
        if (rect && rect->width() > 4 && rect->height() > 4) {
            // The cells at the corners just inside the frame, in the frame's own coordinates.
            const int left = saturatedInt(rect->minX() + 1);
            const int top = saturatedInt(rect->minY() + 1);
            const int right = saturatedInt(rect->maxX() - 2);
            const int bottom = saturatedInt(rect->maxY() - 2);
            const auto at = [&](int x, int y) {
                return AtSpiMessage::method(
                    table, "org.a11y.atspi.Component", "GetAccessibleAtPoint", { x, y, uintArg(place->coordType) });
            };
            // refsIn leaves out errors and null references, so two references mean both points hit
            // an object.
            const auto corners = refsIn(m.bus.callAll({ at(left, top), at(right, bottom) }, timeout));
            if (corners.size() == 2) {
                const SteadyClock clock;
                AtSpiBoundedBatches batches(sender(), clock, timeout);
                const auto places = placesOfCells(table, corners, batches, timeout);
                // The bottom-right cell must not come before the top-left one. Otherwise the
                // fallback range stays.
                if (places[0] && places[1] && places[0]->first <= places[1]->first
                    && places[0]->second <= places[1]->second) {
                    // The application's numbers may lie near the largest int: counted on in 64 bits.
                    const auto upTo = [](int first, int last, int most) {
                        // Example: first row 10 and last row 30 give min(30, 10 + kMaxShownRows -
                        // 1). A first row near the largest int cannot overflow in the sum.
                        return static_cast<int>(std::min<std::int64_t>(last, std::int64_t { first } + most - 1));
                    };
                    out.firstRow = places[0]->first;
                    out.lastRow = upTo(places[0]->first, places[1]->first, kMaxShownRows);
                    out.firstColumn = places[0]->second;
                    out.lastColumn = upTo(places[0]->second, places[1]->second, kMaxShownColumns);
                }
            }
        }
    }
    m.rememberShownCells(tableId, out);
    return out;
}

// Dispatches on the attribute name. Any name other than the counts, AXRows and AXColumns is
// answered as the column headers.
AXResult<AXValue> AtSpiTables::table(Request& r, AXNodeId id, std::string_view name)
{
    if (name == "AXRowCount" || name == "AXColumnCount") {
        auto v = r.value(name == "AXRowCount" ? Fact::RowCount : Fact::ColumnCount);
        if (!v.ok()) {
            return v.error();
        }
        return AXValue(static_cast<double>(v.value().toInt()));
    }
    const bool large = isLarge(r);
    if (name == "AXRows") {
        if (large) {
            // For a large table, the application's row children are not looked at, and synthetic
            // rows of the shown cells are used.
            return rowsOf(r, id, false);
        }
        auto rows
            = AtSpiAttributes(m).childrenWhere(r, [](const Identity& kid) { return kid.role == AtSpiRoles::TableRow; });
        if (!rows.ok()) {
            return rows.error();
        }
        if (!rows.value().empty()) {
            return elementList(m.self, rows.value());
        }
        // No child has the table-row role, so rows are made from the row count.
        return rowsOf(r, id, false);
    }
    if (name == "AXColumns") {
        return rowsOf(r, id, true);
    }
    // Column headers: of a large table, those of the columns on screen.
    auto rows = r.value(Fact::RowCount);
    auto columns = r.value(Fact::ColumnCount);
    if (!columns.ok()) {
        return columns.error();
    }
    int first = 0;
    // 0 columns give -1, no questions and then NoValue below.
    int last = std::min<int>(columns.value().toInt(), static_cast<int>(kMaxSyntheticRows)) - 1;
    if (large) {
        // rows is only read when large is true, and isLarge already required both counts to
        // succeed.
        const auto cells = shown(r.ref(), id, rows.value().toInt(), columns.value().toInt(), r.timeout());
        first = cells.firstColumn;
        last = cells.lastColumn;
    }
    std::vector<QDBusMessage> asks;
    for (int c = first; c <= last; ++c) {
        asks.push_back(AtSpiMessage::method(r.ref(), "org.a11y.atspi.Table", "GetColumnHeader", { c }));
    }
    const SteadyClock clock;
    AtSpiBoundedBatches batches(sender(), clock, r.timeout());
    // Columns without a header, and failed answers, drop out, so the list can be shorter than the
    // range of columns.
    const auto headers = refsIn(batches.callAll(asks, std::vector<int>(asks.size(), r.timeout())).replies);
    if (headers.empty()) {
        return AXError::NoValue;
    }
    const auto out = m.objects(headers);
    // The headers' identities are read before the list goes out, within the request's time-out.
    m.ensureIdentities(out, r.timeout());
    return elementList(m.self, out);
}

// Makes one synthetic element per index of the chosen dimension. It takes only the shown range
// when the table is large.
AXResult<AXValue> AtSpiTables::rowsOf(Request& r, AXNodeId tableId, bool columns)
{
    auto rowCount = r.value(Fact::RowCount);
    auto columnCount = r.value(Fact::ColumnCount);
    const auto& count = columns ? columnCount : rowCount;
    if (!count.ok()) {
        return count.error();
    }
    // The bounds are 64-bit so that the loop's increment past a last index near the largest int
    // cannot overflow.
    std::int64_t first = 0;
    // A negative count is clamped to zero, which gives an empty range. A count of 3 in a table
    // that is not large gives indexes 0, 1 and 2.
    std::int64_t last = std::min<std::int64_t>(std::max(0, count.value().toInt()), kMaxSyntheticRows) - 1;
    if (rowCount.ok() && columnCount.ok()
        && AccessibilityBackend::isLargeTable(rowCount.value().toLongLong(), columnCount.value().toLongLong())) {
        const auto cells
            = shown(r.ref(), tableId, rowCount.value().toInt(), columnCount.value().toInt(), r.timeout());
        first = columns ? cells.firstColumn : cells.firstRow;
        last = columns ? cells.lastColumn : cells.lastRow;
    }
    std::vector<AXNodeId> out;
    for (std::int64_t i = first; i <= last; ++i) {
        Node line;
        line.kind = columns ? Kind::Column : Kind::Row;
        line.ref = r.ref();
        line.owner = tableId;
        line.index = i;
        out.push_back(m.intern(std::move(line)));
    }
    return elementList(m.self, out);
}

// Gives the synthetic row that holds the request's cell, or nothing when its place cannot be found
// or confirmed. Only a confirmed answer is remembered.
std::optional<AXNodeId> AtSpiTables::rowOfCell(Request& r, const AtSpiRef& table, AXNodeId tableId)
{
    if (const auto known = m.recentRowOfCell(r.id())) {
        return known;
    }
    const SteadyClock clock;
    AtSpiBoundedBatches batches(sender(), clock, r.timeout());
    const auto place = placesOfCells(table, { r.ref() }, batches, r.timeout()).front();
    if (!place) {
        return std::nullopt;
    }
    const auto [row, column] = *place;
    // Check the answer: some toolkits count their headers among the indexes.
    const auto cell = m.bus.call(
        AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }), r.timeout());
    const auto found = AtSpiMessage::ref(AtSpiMessage::first(cell));
    if (!found || found->isNull()) {
        return std::nullopt;
    }
    // Some toolkits make a new object on each GetAccessibleAt. A different reference is accepted
    // only when both objects sit at the same non-empty place.
    if (!(*found == r.ref())) {
        const auto frames = m.bus.callAll(
            { factMessage(*found, Fact::Extents), factMessage(r.ref(), Fact::Extents) }, r.timeout());
        if (!samePlace(frames[0], frames[1])) {
            return std::nullopt;
        }
    }
    if (isLarge(tableId, r.timeout())) {
        // The confirmed row and column are only recorded with sameCell for large tables, which is
        // also the only case where cellsAnswered consults it.
        m.sameCell(table, row, column, r.ref(), true);
    }
    // Built from the same fields rowsOf gives a row, so the id matches the row that rowsOf lists
    // for that index.
    Node n;
    n.kind = Kind::Row;
    n.ref = table;
    n.owner = tableId;
    n.index = row;
    const auto rowId = m.intern(std::move(n));
    m.rememberRowOfCell(r.id(), rowId);
    return rowId;
}

// Role and index are answered without the bus. Children come from `given` when linesTogether has
// already read them, and from cellsOf otherwise. Every other name, along with `frame`, goes on to
// readPart.
AXResult<AXValue> AtSpiTables::readLine(const Node& n, std::string_view name,
    std::optional<AXResult<ScreenRect>>& frame, const AXResult<std::vector<AXNodeId>>* given)
{
    const bool isRow = n.kind == Kind::Row;
    if (name == "AXRole") {
        return AXValue(std::u16string(isRow ? u"AXRow" : u"AXColumn"));
    }
    if (name == "AXIndex") {
        return AXValue(static_cast<double>(n.index));
    }
    if (name == "AXChildren") {
        auto cells = given ? *given : cellsOf(n);
        if (!cells.ok()) {
            return cells.error();
        }
        // The identities are read within the table's time-out before the list is returned.
        m.ensureIdentities(cells.value(), m.timeoutMs(n.owner));
        return elementList(m.self, cells.value());
    }
    return AtSpiAttributes(m).readPart(n, name, frame);
}

// Asks the extents of every cell in the line in the coordinate type of the table's placement, all
// in one round trip. Cells whose node can no longer be found are left out.
AXResult<ScreenRect> AtSpiTables::lineFrame(const Node& n)
{
    auto cells = cellsOf(n);
    if (!cells.ok()) {
        return cells.error();
    }
    const auto place = m.placement(n.owner);
    if (!place) {
        return AXError::NoValue;
    }
    std::vector<QDBusMessage> asks;
    for (const auto cell : cells.value()) {
        if (const auto c = m.node(cell)) {
            asks.push_back(factMessage(c->ref, Fact::Extents, place->coordType));
        }
    }
    const auto answers = m.bus.callAll(asks, m.timeoutMs(n.owner));
    return unitedFrame(answers.cbegin(), answers.size(), *place);
}

// Reads `count` answers starting at `answers`. Answers without extents or with zero size are
// skipped, and the rest are placed on screen and then united. Cells at (0,0,10,10) and
// (10,0,10,10) unite to (0,0,20,10) before placement. No usable answer gives NoValue.
AXResult<ScreenRect> AtSpiTables::unitedFrame(
    std::vector<QDBusMessage>::const_iterator answers, std::size_t count, const Placement& place)
{
    std::optional<ScreenRect> united;
    for (std::size_t i = 0; i < count; ++i, ++answers) {
        const auto e = AtSpiMessage::rect(AtSpiMessage::first(*answers));
        if (const auto r = e ? extentsRect(*e) : std::nullopt; r && r->width() > 0 && r->height() > 0) {
            const auto onScreen = place.toScreen(*r);
            united = united ? united->united(onScreen) : onScreen;
        }
    }
    if (!united) {
        return AXError::NoValue;
    }
    return *united;
}

// A row spans columns and a column spans rows.
AXResult<AtSpiTables::LineSpan> AtSpiTables::spanOf(const Node& n)
{
    const int timeout = m.timeoutMs(n.owner);
    const bool isRow = n.kind == Kind::Row;
    // The cells a large table showed a moment ago: the rows of one walk are each asked for theirs.
    if (const auto cells = m.recentShownCells(n.owner)) {
        return LineSpan { isRow ? cells->firstColumn : cells->firstRow, isRow ? cells->lastColumn : cells->lastRow,
            true };
    }
    const auto sizes = counts(n.ref, n.owner, timeout);
    if (!sizes.ok()) {
        return sizes.error();
    }
    const auto [rows, columns] = sizes.value();
    // For a table that is not large, the span runs from 0 over the other dimension, capped at
    // kMaxSyntheticRows.
    LineSpan span { 0, std::min<int>(isRow ? columns : rows, static_cast<int>(kMaxSyntheticRows)) - 1,
        AccessibilityBackend::isLargeTable(rows, columns) };
    if (span.large) {
        const auto cells = shown(n.ref, n.owner, rows, columns, timeout);
        span.first = isRow ? cells.firstColumn : cells.firstRow;
        span.last = isRow ? cells.lastColumn : cells.lastRow;
    }
    return span;
}

AXResult<std::vector<AXNodeId>> AtSpiTables::cellsOf(const Node& n)
{
    const auto line = m.intern(n);
    if (auto known = m.recentCellsOfLine(line)) {
        return std::move(*known);
    }
    const auto span = spanOf(n);
    if (!span.ok()) {
        return span.error();
    }
    const auto answers = m.bus.callAll(cellQuestions(n, span.value()), m.timeoutMs(n.owner));
    // A line with any timed-out answer fails whole and is not remembered. Other errors only leave
    // their cells out.
    if (anyTimedOut(answers.cbegin(), answers.cend())) {
        return AXError::CannotComplete;
    }
    auto cells = cellsAnswered(n, span.value(), answers.cbegin());
    m.rememberCellsOfLine(line, cells);
    return cells;
}

// Asks one GetAccessibleAt per index of the span, in order. cellsAnswered reads the answers in the
// same order. A span whose last index is below its first asks nothing.
std::vector<QDBusMessage> AtSpiTables::cellQuestions(const Node& n, const LineSpan& span)
{
    const bool isRow = n.kind == Kind::Row;
    std::vector<QDBusMessage> asks;
    for (int i = span.first; i <= span.last; ++i) {
        const int row = isRow ? static_cast<int>(n.index) : i;
        const int column = isRow ? i : static_cast<int>(n.index);
        asks.push_back(AtSpiMessage::method(n.ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }));
    }
    return asks;
}

// Walks the answers in step with the span's indexes. Errors and null references are skipped, so a
// line can have fewer cells than its span. In a large table each reference goes through sameCell,
// and the reference it returns is kept.
std::vector<AXNodeId> AtSpiTables::cellsAnswered(
    const Node& n, const LineSpan& span, std::vector<QDBusMessage>::const_iterator answers)
{
    const bool isRow = n.kind == Kind::Row;
    std::vector<AtSpiRef> found;
    for (int i = span.first; i <= span.last; ++i, ++answers) {
        const auto ref = AtSpiMessage::ref(AtSpiMessage::first(*answers));
        if (!ref || ref->isNull()) {
            continue;
        }
        const int row = isRow ? static_cast<int>(n.index) : i;
        const int column = isRow ? i : static_cast<int>(n.index);
        found.push_back(span.large ? m.sameCell(n.ref, row, column, *ref, false) : *ref);
    }
    auto cells = m.objects(found);
    // The cells are given the table as their window owner.
    m.shareWindow(cells, n.owner);
    return cells;
}

// Reads the cells of many lines, and when `framed` is set their frames too, through batches
// bounded by one deadline. Each line's questions occupy a contiguous range of the batch.
std::vector<AtSpiTables::LineParts> AtSpiTables::linesTogether(const std::vector<Node>& lines, bool framed)
{
    std::vector<LineParts> out(lines.size());
    // The deadline is the longest time-out of any line's table, and at least 1 ms.
    int longest = 1;
    for (const auto& line : lines) {
        longest = std::max(longest, m.timeoutMs(line.owner));
    }
    // A line is read whole or not at all: one whose questions were not all sent by the deadline
    // fails as timed out.
    const SteadyClock clock;
    AtSpiBoundedBatches batches(sender(), clock, longest);
    std::vector<std::optional<LineSpan>> spans(lines.size());
    std::vector<QDBusMessage> asks;
    std::vector<int> timeouts;
    // asksEnd holds cumulative ends, so line i's answers run from asksEnd[i-1] to asksEnd[i].
    // Lines with 3 questions, remembered cells and 2 questions give 3, 3 and 5.
    std::vector<std::size_t> asksEnd(lines.size());
    std::vector<AXNodeId> lineIds(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lineIds[i] = m.intern(lines[i]);
        if (auto known = m.recentCellsOfLine(lineIds[i])) {
            out[i].cells = std::move(*known);
        } else if (auto span = spanOf(lines[i]); span.ok()) {
            spans[i] = span.value();
            for (auto& ask : cellQuestions(lines[i], span.value())) {
                asks.push_back(std::move(ask));
                timeouts.push_back(m.timeoutMs(lines[i].owner));
            }
        } else {
            out[i].cells = span.error();
        }
        asksEnd[i] = asks.size();
    }
    const auto answers = batches.callAll(asks, timeouts);
    std::vector<std::pair<AXNodeId, int>> everyCell;
    std::vector<std::size_t> cellsEnd(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto begin = answers.replies.cbegin() + static_cast<std::ptrdiff_t>(i == 0 ? 0 : asksEnd[i - 1]);
        const auto end = answers.replies.cbegin() + static_cast<std::ptrdiff_t>(asksEnd[i]);
        // Lines whose cells were remembered, or whose span failed, have no span and keep the
        // result already set.
        if (spans[i] && (asksEnd[i] > answers.sent || anyTimedOut(begin, end))) {
            out[i].cells = AXError::CannotComplete;
        } else if (spans[i]) {
            out[i].cells = cellsAnswered(lines[i], *spans[i], begin);
            m.rememberCellsOfLine(lineIds[i], out[i].cells.value());
        }
        if (out[i].cells.ok()) {
            for (const auto cell : out[i].cells.value()) {
                everyCell.emplace_back(cell, m.timeoutMs(lines[i].owner));
            }
        }
        cellsEnd[i] = everyCell.size();
    }
    // The walk reads the cells' roles next, as readLine has them read.
    const auto known = batches.each(everyCell.size(), kIdentitiesPerBatch, [&](std::size_t from, std::size_t to) {
        std::vector<std::pair<AXNodeId, int>> part(
            everyCell.begin() + static_cast<std::ptrdiff_t>(from), everyCell.begin() + static_cast<std::ptrdiff_t>(to));
        for (auto& cell : part) {
            // Each cell waits only for what is left of the shared deadline, not for its table's
            // whole time-out.
            cell.second = batches.left(cell.second);
        }
        m.ensureIdentities(part);
    });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line with any cell past that count fails whole, as timed out.
        if (out[i].cells.ok() && cellsEnd[i] > known) {
            out[i].cells = AXError::CannotComplete;
        }
    }
    if (!framed) {
        return out;
    }
    std::vector<QDBusMessage> frames;
    std::vector<int> frameTimeouts;
    std::vector<std::optional<Placement>> places(lines.size());
    std::vector<std::size_t> framesEnd(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The placement is stored in places[i] here, and the frames below use its coordinate type.
        if (out[i].cells.ok() && (places[i] = m.placement(lines[i].owner))) {
            for (const auto cell : out[i].cells.value()) {
                if (const auto c = m.node(cell)) {
                    frames.push_back(factMessage(c->ref, Fact::Extents, places[i]->coordType));
                    frameTimeouts.push_back(m.timeoutMs(lines[i].owner));
                }
            }
        }
        framesEnd[i] = frames.size();
    }
    const auto boxes = batches.callAll(frames, frameTimeouts);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line without its cells has no frame either: asked again alone, each would wait for
        // its own time-out.
        if (!out[i].cells.ok()) {
            out[i].frame = AXResult<ScreenRect>(out[i].cells.error());
            continue;
        }
        const std::size_t begin = i == 0 ? 0 : framesEnd[i - 1];
        if (!places[i]) {
            out[i].frame = AXResult<ScreenRect>(AXError::NoValue);
        } else if (framesEnd[i] > boxes.sent) {
            out[i].frame = AXResult<ScreenRect>(AXError::CannotComplete);
        } else {
            out[i].frame = unitedFrame(
                boxes.replies.cbegin() + static_cast<std::ptrdiff_t>(begin), framesEnd[i] - begin, *places[i]);
        }
    }
    return out;
}

// Gives the texts of the selected cells, with cells of one row joined by ", " and rows joined by
// newlines. Cells A and B in row 0 and C in row 1 give "A, B\nC". Fewer than two selected
// children, or no text at all, give nothing.
std::optional<std::u16string> AtSpiTables::selectedCells(const AtSpiRef& table, int timeout)
{
    const SteadyClock clock;
    AtSpiBoundedBatches batches(sender(), clock, timeout);
    const auto count = AtSpiMessage::int32(AtSpiMessage::first(
        m.bus.call(AtSpiMessage::property(table, "org.a11y.atspi.Selection", "NSelectedChildren"), timeout)));
    if (!count || *count < 2) {
        return std::nullopt;
    }
    std::vector<QDBusMessage> asks;
    for (int i = 0; i < std::min(*count, kMaxSelectedCells); ++i) {
        asks.push_back(AtSpiMessage::method(table, "org.a11y.atspi.Selection", "GetSelectedChild", { i }));
    }
    // Errors drop out here, so the text questions below are asked only for cells that were found.
    auto cells = refsIn(batches.callAll(asks, std::vector<int>(asks.size(), timeout)).replies);
    asks.clear();
    for (const auto& cell : cells) {
        asks.push_back(factMessage(cell, Fact::Text));
    }
    // The cells whose texts were asked for in time, from the first: the selection's beginning.
    const auto told = batches.callAll(asks, std::vector<int>(asks.size(), timeout));
    // Cells whose text questions were not sent by the deadline are cut off, so cells and texts
    // stay aligned.
    cells.resize(told.sent);
    const auto& texts = told.replies;
    const auto places = placesOfCells(table, cells, batches, timeout);
    std::u16string out;
    std::optional<int> row;
    bool rowHasText = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto text = u16(AtSpiMessage::first(texts[i]).toString().trimmed());
        // A cell without a place counts as part of the row before it.
        const auto cellRow = places[i] ? std::optional<int>(places[i]->first) : row;
        // A newline goes in only when the row that ends had some text, so rows of empty cells
        // leave no blank lines.
        if (row && cellRow != row && rowHasText) {
            out += u'\n';
            rowHasText = false;
        }
        row = cellRow;
        if (text.empty()) {
            continue;
        }
        if (rowHasText) {
            out += u", ";
        }
        out += text;
        rowHasText = true;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

// Expects a list of two numbers, column first and row second. GetAccessibleAt takes them in the
// other order.
AXResult<AXValue> AtSpiTables::cellAt(const Node& n, AXNodeId node, const AXValue& parameter)
{
    const auto* list = parameter.as<AXValue::List>();
    if (!list || list->size() != 2 || !(*list)[0].as<double>() || !(*list)[1].as<double>()) {
        return AXError::IllegalArgument;
    }
    const int column = saturatedInt(*(*list)[0].as<double>());
    const int row = saturatedInt(*(*list)[1].as<double>());
    const auto reply = m.bus.call(
        AtSpiMessage::method(n.ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }), m.timeoutMs(node));
    const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
    if (!ref) {
        // A reply that holds no reference gives NoValue, while an error answer is turned into a
        // failure for the table's bus.
        return reply.type() == QDBusMessage::ReplyMessage ? AXError::NoValue : m.failure(reply, n.ref.bus);
    }
    if (ref->isNull()) {
        return AXError::NoValue;
    }
    return AXValue(AXElement(m.self, m.object(*ref)));
}

} // namespace sayloft::atspi
