#include "extraction/AXSheet.h"

#include "ax/AccessibilityBackend.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <cmath>

namespace sayloft::AXSheet {

bool isSheet(const AXElement& table)
{
    const auto counts = AX::multiple(table, { "AXRowCount", "AXColumnCount" });
    const auto rows = AX::integer(AX::find(counts, "AXRowCount"));
    const auto columns = AX::integer(AX::find(counts, "AXColumnCount"));
    return rows && columns && AccessibilityBackend::isLargeTable(*rows, *columns);
}

namespace {

// Cells of one row are drawn side by side at the same height.
bool onOneRow(const Leaf& left, const Leaf& right)
{
    return left.frame && right.frame && std::abs(left.frame->minY() - right.frame->minY()) < 2
        && right.frame->minX() >= left.frame->minX();
}

} // namespace

std::vector<Leaf> rowsOf(const std::vector<Leaf>& cells, const Leaf* pointed)
{
    std::vector<Leaf> out;
    for (const auto& cell : cells) {
        const std::u16string text(Unicode::trimWhitespaceAndNewlines(cell.text));
        if (!out.empty() && onOneRow(out.back(), cell)) {
            auto& row = out.back();
            row.text += u", " + text;
            row.frame = row.frame->united(*cell.frame);
            continue;
        }
        Leaf row = cell;
        row.text = text;
        row.opensParagraph = !(out.empty() && pointed && onOneRow(*pointed, cell));
        if (!row.opensParagraph) {
            row.text = u", " + row.text;
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace AXSheet
