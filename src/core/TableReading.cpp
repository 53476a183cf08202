#include "TableReading.h"

namespace sayloft {

TableModel TableModel::infer(
    std::vector<std::vector<std::u16string>> rows, std::optional<std::vector<std::u16string>> header)
{
    return TableModel { std::move(header), std::move(rows) };
}

namespace TableReading {

bool isEmptyMark(std::u16string_view)
{
    return false;
}

bool isNumeric(std::u16string_view)
{
    return false;
}

std::vector<std::u16string> spokenRows(const TableModel&, std::size_t)
{
    return {};
}

std::u16string spokenRow(
    const std::vector<std::u16string>&, const std::optional<std::vector<std::u16string>>&, std::size_t)
{
    return {};
}

} // namespace TableReading
} // namespace sayloft
