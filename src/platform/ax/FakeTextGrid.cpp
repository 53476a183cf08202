/*
 * Places each code point of a text in a cell of its grid and turns screen positions into UTF-16
 * ranges and back. layOut() gives each unit its line and column, counting a surrogate pair as one
 * column; the cell helpers turn a line and column into a box from the grid's origin or listed line
 * starts, wrapping long lines when asked. rangeForPosition() and boundsForRange() run the text
 * through both, so the layout is rebuilt on every query.
 */
#include "FakeTextGrid.h"

#include "UTF16Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sayloft::fakeax {

namespace {

// Where a line begins: as listed, else a line's height below the one before.
ScreenPoint lineOrigin(const Grid& grid, std::int64_t line)
{
    if (grid.lines.empty()) {
        return { grid.origin.x, grid.origin.y + static_cast<double>(line) * grid.lineHeight };
    }
    const auto listed = static_cast<std::int64_t>(grid.lines.size());
    if (line < listed) {
        return grid.lines[static_cast<std::size_t>(line)];
    }
    const ScreenPoint last = grid.lines.back();
    return { last.x, last.y + static_cast<double>(line - listed + 1) * grid.lineHeight };
}

ScreenRect cell(const Grid& grid, std::int64_t line, std::int64_t column, double width)
{
    const ScreenPoint origin = lineOrigin(grid, line);
    return ScreenRect(origin.x + static_cast<double>(column) * grid.charWidth, origin.y, width, grid.lineHeight);
}

// A character's box where long lines wrap: the cells past the wrap go on under the line's start.
ScreenRect wrappedCell(const Grid& grid, std::int64_t line, std::int64_t column, double width)
{
    if (grid.wrap <= 0) {
        return cell(grid, line, column, width);
    }
    // Column 10 with a wrap of 4 sits in column 2, two lines' height below its line's start.
    const auto box = cell(grid, line, column % grid.wrap, width);
    return ScreenRect(
        box.minX(), box.minY() + static_cast<double>(column / grid.wrap) * grid.lineHeight, box.width(), box.height());
}

// The line at a height: the last one that begins at or above it (the first when none does).
std::int64_t lineAt(const Grid& grid, double y, std::int64_t lines)
{
    std::int64_t row = 0;
    for (std::int64_t i = 1; i < lines; ++i) {
        if (lineOrigin(grid, i).y <= y) {
            row = i;
        }
    }
    return row;
}

} // namespace

Layout layOut(const std::u16string& text)
{
    Layout layout;
    layout.lineStart.push_back(0);
    std::int64_t line = 0;
    std::int64_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second half of a surrogate pair takes its lead's line and column, so a code point
        // fills one cell and columns count code points.
        const bool lowSurrogate
            = i > 0 && UTF16Text::isTrailSurrogate(text[i]) && UTF16Text::isLeadSurrogate(text[i - 1]);
        if (lowSurrogate) {
            layout.line.push_back(layout.line.back());
            layout.column.push_back(layout.column.back());
            continue;
        }
        layout.line.push_back(line);
        layout.column.push_back(column);
        ++column;
        // The break belongs to the line it ends; the next line starts at the unit after it.
        if (text[i] == u'\n') {
            ++line;
            column = 0;
            layout.lineStart.push_back(static_cast<std::int64_t>(i) + 1);
        }
    }
    return layout;
}

AXResult<AXValue> rangeForPosition(const TextModel& text, ScreenPoint point)
{
    const auto& grid = *text.grid;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return AXError::IllegalArgument;
    }
    const auto layout = layOut(text.content);
    const auto lines = static_cast<std::int64_t>(layout.lineStart.size());
    // Without listed lines the row is the point's height over the line height, clamped to the
    // text's lines; e.g. origin y 100, height 20 and y 145 give row 2.
    const auto row = grid.lines.empty()
        ? std::clamp(static_cast<std::int64_t>(std::floor((point.y - grid.origin.y) / grid.lineHeight)),
            std::int64_t { 0 }, lines - 1)
        : lineAt(grid, point.y, lines);
    // A point left of the line's start falls in column 0; a column past the line's end is handled
    // by the scan below.
    const auto column = std::max(std::int64_t { 0 },
        static_cast<std::int64_t>(std::floor((point.x - lineOrigin(grid, row).x) / grid.charWidth)));
    const auto start = layout.lineStart[static_cast<std::size_t>(row)];
    std::optional<std::int64_t> last;
    // Steps through the row by code points: the cell in the point's column wins, otherwise the
    // row's last one, so a point right of a line's end picks its final character, its break if it
    // has one.
    for (auto i = start; i < UTF16Text::length(text.content) && layout.line[static_cast<std::size_t>(i)] == row;
         i += UTF16Text::codePointLength(text.content, i)) {
        if (layout.column[static_cast<std::size_t>(i)] == column) {
            return AXValue(Utf16Range { i, UTF16Text::codePointLength(text.content, i) });
        }
        last = i;
    }
    if (last) {
        return AXValue(Utf16Range { *last, UTF16Text::codePointLength(text.content, *last) });
    }
    // Only an empty row, the one after a trailing break or that of an empty text, gets an empty
    // range at its start.
    return AXValue(Utf16Range { start, 0 });
}

AXResult<AXValue> boundsForRange(const TextModel& text, const Utf16Range& range)
{
    const auto& grid = *text.grid;
    const auto& content = text.content;
    if (!validRange(range, content)) {
        return AXError::IllegalArgument;
    }
    const auto layout = layOut(content);
    // An empty range is a caret, a zero-width box: at its unit's cell, at the origin for an empty
    // text, at the start of the next line after a trailing break, or one cell past the last
    // character.
    if (range.length == 0) {
        const auto at = static_cast<std::size_t>(range.location);
        if (at < content.size()) {
            return AXValue(wrappedCell(grid, layout.line[at], layout.column[at], 0));
        }
        if (content.empty()) {
            return AXValue(wrappedCell(grid, 0, 0, 0));
        }
        const auto lastUnit = content.size() - 1;
        if (content.back() == u'\n') {
            return AXValue(wrappedCell(grid, layout.line[lastUnit] + 1, 0, 0));
        }
        return AXValue(wrappedCell(grid, layout.line[lastUnit], layout.column[lastUnit] + 1, 0));
    }
    std::optional<ScreenRect> bounds;
    // Each unit's cell is united into the bounds; both halves of a surrogate pair share a cell,
    // and a range across lines spans them all.
    for (auto i = range.location; i < range.end(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        const auto r = wrappedCell(grid, layout.line[at], layout.column[at], grid.charWidth);
        bounds = bounds ? bounds->united(r) : r;
    }
    return AXValue(*bounds);
}

} // namespace sayloft::fakeax
