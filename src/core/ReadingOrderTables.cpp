#include "ReadingOrderTables.h"

#include "TableReading.h"

#include <algorithm>

namespace sayloft::ReadingOrderEngine {

namespace {

struct Interval
{
    double start = 0;
    double end = 0;
    bool operator==(const Interval&) const = default;
};

using Row = std::vector<std::size_t>; // indices of lines, left to right

std::vector<Row> formRows(const std::vector<Line>& lines)
{
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return lines[a].rect.midY() < lines[b].rect.midY(); });
    std::vector<Row> rows;
    for (std::size_t index : order) {
        const ScreenRect& rect = lines[index].rect;
        if (!rows.empty()) {
            const ScreenRect& first = lines[rows.back().front()].rect;
            if (first.verticalOverlap(rect) > 0.5 * std::min(first.height(), rect.height())) {
                rows.back().push_back(index);
                continue;
            }
        }
        rows.push_back({ index });
    }
    for (Row& row : rows) {
        std::stable_sort(row.begin(), row.end(),
            [&](std::size_t a, std::size_t b) { return lines[a].rect.minX() < lines[b].rect.minX(); });
    }
    return rows;
}

// Adds row j to a group whose columns are given, or tells that the group ends before it.
bool extend(const std::vector<Line>& lines, const std::vector<Row>& rows, std::vector<Interval>& columns, std::size_t j)
{
    const Row& row = rows[j];
    if (row.size() < 2) {
        return false;
    }
    std::vector<double> heights;
    for (std::size_t index : row) {
        heights.push_back(lines[index].rect.height());
    }
    const double t = median(std::move(heights));
    double previousBottom = lines[rows[j - 1].front()].rect.maxY();
    for (std::size_t index : rows[j - 1]) {
        previousBottom = std::max(previousBottom, lines[index].rect.maxY());
    }
    if (lines[row.front()].rect.minY() - previousBottom >= 2.5 * t) {
        return false;
    }
    std::vector<Interval> working = columns;
    std::size_t matched = 0;
    std::size_t unmatched = 0;
    for (std::size_t index : row) {
        const ScreenRect& rect = lines[index].rect;
        const auto column = std::find_if(columns.begin(), columns.end(),
            [&](const Interval& c) { return rect.minX() < c.end + t && c.start - t < rect.maxX(); });
        if (column == columns.end()) {
            ++unmatched;
            working.push_back({ rect.minX(), rect.maxX() });
            continue;
        }
        ++matched;
        Interval& widened = working[static_cast<std::size_t>(column - columns.begin())];
        widened.start = std::min(widened.start, rect.minX());
        widened.end = std::max(widened.end, rect.maxX());
    }
    if (matched < 2 || unmatched > 1) {
        return false;
    }
    std::stable_sort(
        working.begin(), working.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    columns = std::move(working);
    return true;
}

// Where a group that reached a row with given columns stops growing. The growth from a row on
// depends only on the columns it arrives with, so a group that arrives at a row with the columns
// of an earlier group shares the rest of that group's growth instead of repeating it. Each row
// keeps every distinct arrival: groups starting on different rows differ only while the widest
// lines they have met differ, so a row sees few of them.
struct Arrival
{
    std::vector<Interval> columns; // as they stood before the row
    std::size_t end = 0; // the first row after the group
    std::size_t columnCount = 0; // the group's columns at its end
};

class TableSearcher
{
public:
    TableSearcher(const std::vector<Line>& lines, const std::vector<Row>& rows)
        : m_lines(lines)
        , m_rows(rows)
        , m_arrivals(rows.size())
    {
        // Running totals over the rows for judging any run of rows in constant time.
        m_cells.assign(rows.size() + 1, 0);
        m_numeric.assign(rows.size() + 1, 0);
        m_short.assign(rows.size() + 1, 0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::size_t numeric = 0;
            std::size_t shortCells = 0;
            if (rows[r].size() >= 2) {
                for (std::size_t index : rows[r]) {
                    numeric += TableReading::isNumeric(lines[index].text) ? 1 : 0;
                    shortCells += perceivedLength(lines[index].text) <= 20 ? 1 : 0;
                }
            }
            m_cells[r + 1] = m_cells[r] + rows[r].size();
            m_numeric[r + 1] = m_numeric[r] + numeric;
            m_short[r + 1] = m_short[r] + shortCells;
        }
    }

    // Grows the group that starts at row i (of at least two lines): its end and its column count.
    std::pair<std::size_t, std::size_t> grow(std::size_t i)
    {
        std::vector<Interval> columns;
        for (std::size_t index : m_rows[i]) {
            columns.push_back({ m_lines[index].rect.minX(), m_lines[index].rect.maxX() });
        }
        std::vector<std::pair<std::size_t, std::vector<Interval>>> visited;
        std::size_t j = i + 1;
        std::size_t end = 0;
        std::size_t columnCount = 0;
        while (true) {
            if (j < m_rows.size()) {
                const auto& known = m_arrivals[j];
                const auto same
                    = std::find_if(known.begin(), known.end(), [&](const Arrival& a) { return a.columns == columns; });
                if (same != known.end()) {
                    end = same->end;
                    columnCount = same->columnCount;
                    break;
                }
            }
            if (j >= m_rows.size()) {
                end = j;
                columnCount = columns.size();
                break;
            }
            visited.emplace_back(j, columns);
            if (!extend(m_lines, m_rows, columns, j)) {
                end = j;
                columnCount = columns.size();
                break;
            }
            ++j;
        }
        for (auto& [row, before] : visited) {
            m_arrivals[row].push_back({ std::move(before), end, columnCount });
        }
        return { end, columnCount };
    }

    bool isTable(std::size_t first, std::size_t end, std::size_t columnCount) const
    {
        const std::size_t cells = m_cells[end] - m_cells[first];
        const std::size_t numeric = m_numeric[end] - m_numeric[first];
        // The upper median of the cell lengths is at most 20 exactly when more than half the cells,
        // counted as the median's index, are that short.
        const bool shortCells = m_short[end] - m_short[first] >= cells / 2 + 1;
        return end - first >= 3 && (numeric * 4 >= cells || (columnCount >= 3 && shortCells));
    }

private:
    const std::vector<Line>& m_lines;
    const std::vector<Row>& m_rows;
    std::vector<std::vector<Arrival>> m_arrivals;
    std::vector<std::size_t> m_cells;
    std::vector<std::size_t> m_numeric;
    std::vector<std::size_t> m_short;
};

} // namespace

TableSearch detectTables(std::vector<Line> lines)
{
    const std::vector<Row> rows = formRows(lines);
    TableSearcher searcher(lines, rows);
    std::vector<bool> used(rows.size(), false);
    // Each table: its first row and the row after it.
    struct Found
    {
        std::size_t first;
        std::size_t end;
    };
    std::vector<Found> found;
    std::size_t i = 0;
    while (i < rows.size()) {
        if (rows[i].size() < 2) {
            ++i;
            continue;
        }
        const auto [end, columnCount] = searcher.grow(i);
        if (!searcher.isTable(i, end, columnCount)) {
            ++i;
            continue;
        }
        found.push_back({ i, end });
        std::fill(used.begin() + static_cast<std::ptrdiff_t>(i), used.begin() + static_cast<std::ptrdiff_t>(end), true);
        i = end;
    }

    TableSearch result;
    for (const Found& table : found) {
        // Grow again to recover the columns; the search kept only their number.
        std::vector<Interval> columns;
        for (std::size_t index : rows[table.first]) {
            columns.push_back({ lines[index].rect.minX(), lines[index].rect.maxX() });
        }
        Block block;
        block.tableRows.emplace();
        for (std::size_t r = table.first; r < table.end; ++r) {
            if (r > table.first) {
                extend(lines, rows, columns, r);
            }
            std::vector<Line> rowLines;
            for (std::size_t index : rows[r]) {
                rowLines.push_back(lines[index]);
            }
            block.lines.insert(block.lines.end(), rowLines.begin(), rowLines.end());
            block.tableRows->push_back(std::move(rowLines));
        }
        block.rect = unitedRect(block.lines);
        block.tableColumns.emplace();
        for (const Interval& column : columns) {
            block.tableColumns->emplace_back(
                column.start, block.rect.minY(), column.end - column.start, block.rect.height());
        }
        result.tables.push_back(std::move(block));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!used[r]) {
            for (std::size_t index : rows[r]) {
                result.rest.push_back(std::move(lines[index]));
            }
        }
    }
    return result;
}

std::vector<Paragraph> tableParagraphs(const Block& table)
{
    if (!table.tableRows) {
        return {};
    }
    const std::vector<ScreenRect> columns = table.tableColumns.value_or(std::vector<ScreenRect> {});
    std::vector<std::vector<std::u16string>> cellRows;
    for (const std::vector<Line>& row : *table.tableRows) {
        std::vector<std::u16string> cells(std::max(row.size(), columns.size()));
        for (const Line& line : row) {
            std::size_t target = cells.size();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (columns[c].horizontalOverlap(line.rect) > 0) {
                    target = c;
                    break;
                }
            }
            if (target == cells.size()) {
                const auto empty
                    = std::find_if(cells.begin(), cells.end(), [](const std::u16string& cell) { return cell.empty(); });
                target = empty == cells.end() ? 0 : static_cast<std::size_t>(empty - cells.begin());
            }
            if (cells[target].empty()) {
                cells[target] = line.text;
            } else {
                cells[target] += u' ';
                cells[target] += line.text;
            }
        }
        cellRows.push_back(std::move(cells));
    }
    const std::vector<std::u16string> spoken = TableReading::spokenRows(TableModel::infer(std::move(cellRows)), 0);
    std::vector<Paragraph> paragraphs;
    const std::size_t count = std::min(spoken.size(), table.tableRows->size());
    for (std::size_t n = 0; n < count; ++n) {
        const std::vector<Line>& row = (*table.tableRows)[n];
        paragraphs.push_back(
            { row, spoken[n], std::vector<std::int64_t>(row.size(), 0), unitedRect(row), BlockRole::Table });
    }
    return paragraphs;
}

} // namespace sayloft::ReadingOrderEngine
