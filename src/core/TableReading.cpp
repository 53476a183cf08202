#include "TableReading.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>

namespace sayloft {

namespace {

using Row = std::vector<std::u16string>;

std::u16string join(const std::vector<std::u16string>& parts, std::u16string_view separator)
{
    std::u16string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(parts[i]);
    }
    return out;
}

std::u16string rowNumber(std::size_t index)
{
    const std::string digits = std::to_string(index + 1);
    return u"Row " + std::u16string(digits.begin(), digits.end());
}

bool hasNumericCell(const Row& row)
{
    return std::any_of(row.begin(), row.end(), [](const auto& cell) { return TableReading::isNumeric(cell); });
}

// A first row is taken for column names only when it reads like names over a body of figures.
bool looksLikeHeader(const Row& first, const std::vector<Row>& rows)
{
    if (hasNumericCell(first)) {
        return false;
    }
    if (std::none_of(rows.begin() + 1, rows.end(), hasNumericCell)) {
        return false;
    }
    return std::count_if(first.begin(), first.end(), [](const auto& cell) { return !cell.empty(); }) >= 2;
}

} // namespace

TableModel TableModel::infer(
    std::vector<std::vector<std::u16string>> rows, std::optional<std::vector<std::u16string>> header)
{
    std::vector<Row> normalized;
    normalized.reserve(rows.size());
    for (auto& row : rows) {
        for (auto& cell : row) {
            cell = std::u16string(Unicode::trimWhitespaceAndNewlines(cell));
        }
        if (std::any_of(row.begin(), row.end(), [](const auto& cell) { return !cell.empty(); })) {
            normalized.push_back(std::move(row));
        }
    }
    if (header && !header->empty()) {
        if (!normalized.empty() && normalized.front() == *header) {
            normalized.erase(normalized.begin()); // a header row repeated in the body
        }
        return TableModel { std::move(header), std::move(normalized) };
    }
    if (normalized.size() >= 2 && looksLikeHeader(normalized.front(), normalized)) {
        Row names = std::move(normalized.front());
        normalized.erase(normalized.begin());
        return TableModel { std::move(names), std::move(normalized) };
    }
    return TableModel { std::nullopt, std::move(normalized) };
}

namespace TableReading {

bool isEmptyMark(std::u16string_view cell)
{
    static constexpr std::array<std::u16string_view, 7> marks = {
        u"",
        u"-",
        u"\u2013",
        u"\u2014",
        u"n/a",
        u"N/A",
        u"\u00B7",
    };
    return std::find(marks.begin(), marks.end(), cell) != marks.end();
}

bool isNumeric(std::u16string_view cell)
{
    const auto trimmed = Unicode::trimSpacesAndTabs(cell);
    if (trimmed.empty()) {
        return false;
    }
    std::size_t characters = 0;
    std::size_t numbers = 0;
    std::size_t letters = 0;
    TextBreaks breaks(BreakKind::Grapheme, trimmed);
    for (const auto& range : breaks.segments()) {
        const char32_t first = Unicode::codePointAt(trimmed, static_cast<std::size_t>(range.location));
        ++characters;
        numbers += Unicode::isNumber(first) ? 1 : 0;
        letters += Unicode::isLetter(first) ? 1 : 0;
    }
    return numbers > 0 && letters < 4 && static_cast<double>(numbers) >= 0.4 * static_cast<double>(characters);
}

std::vector<std::u16string> spokenRows(const TableModel& table, std::size_t from)
{
    std::vector<std::u16string> lines;
    if (from == 0 && table.header) {
        std::vector<std::u16string> names;
        std::copy_if(table.header->begin(), table.header->end(), std::back_inserter(names),
            [](const auto& name) { return !isEmptyMark(name); });
        if (!names.empty()) {
            lines.push_back(u"Table with columns: " + join(names, u", ") + u".");
        }
    }
    for (std::size_t i = from; i < table.rows.size(); ++i) {
        lines.push_back(spokenRow(table.rows[i], table.header, i));
    }
    return lines;
}

std::u16string spokenRow(
    const std::vector<std::u16string>& row, const std::optional<std::vector<std::u16string>>& header, std::size_t index)
{
    if (!header || header->size() < 2) {
        std::vector<std::u16string> cells;
        cells.reserve(row.size());
        for (const auto& cell : row) {
            cells.push_back(isEmptyMark(cell) ? u"blank" : cell);
        }
        return rowNumber(index) + u": " + join(cells, u", ") + u".";
    }
    const bool hasLead = !row.empty() && !isEmptyMark(row.front());
    std::vector<std::u16string> pairs;
    for (std::size_t column = 1; column < row.size(); ++column) {
        const auto& cell = row[column];
        if (isEmptyMark(cell)) {
            continue;
        }
        const std::u16string_view name = column < header->size() ? std::u16string_view(header->at(column)) : u"";
        pairs.push_back(!name.empty() && !isEmptyMark(name) ? std::u16string(name).append(u": ").append(cell) : cell);
    }
    std::u16string lead;
    if (!hasLead) {
        lead = rowNumber(index);
    } else if (isNumeric(row.front()) && !header->front().empty()) {
        lead = header->front() + u" " + row.front(); // "Year 2023"
    } else {
        lead = row.front();
    }
    return pairs.empty() ? lead + u"." : lead + u". " + join(pairs, u", ") + u".";
}

} // namespace TableReading
} // namespace sayloft
