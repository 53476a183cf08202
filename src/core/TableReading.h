#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// A table as cell strings: optional column names and body rows (rows may differ in length).
struct TableModel
{
    std::optional<std::vector<std::u16string>> header;
    std::vector<std::vector<std::u16string>> rows;

    // Trims the cells, drops empty rows and decides whether a header is given, repeated or to be
    // guessed from the first row.
    static TableModel infer(std::vector<std::vector<std::u16string>> rows,
        std::optional<std::vector<std::u16string>> header = std::nullopt);

    bool operator==(const TableModel&) const = default;
};

// Reads a table aloud one row per line, column names before values. Pure; safe on any thread.
namespace TableReading {

// Whether a cell text means "no value" ("", "-", en dash, em dash, "n/a", "N/A", middle dot); exact match.
bool isEmptyMark(std::u16string_view cell);
// Whether a cell reads as a number ("2,450", "$3.5M", "12%", "Q3 2024").
bool isNumeric(std::u16string_view cell);
// The spoken lines from body row `from` on; a column line first when starting at row 0 with a header.
std::vector<std::u16string> spokenRows(const TableModel& table, std::size_t from = 0);
// One body row as one spoken line; index is the row's position in the body (spoken as index + 1).
std::u16string spokenRow(const std::vector<std::u16string>& row,
    const std::optional<std::vector<std::u16string>>& header, std::size_t index);

} // namespace TableReading
} // namespace sayloft
