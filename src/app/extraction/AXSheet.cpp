#include "extraction/AXSheet.h"

#include "ax/AccessibilityBackend.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <cmath>
#include <deque>
#include <set>
#include <string>

namespace sayloft::AXSheet {

namespace {

// A table's row and column counts, in one request; absent when it tells neither.
std::optional<std::pair<std::int64_t, std::int64_t>> cellCounts(const AXElement& table)
{
    const auto counts = AX::multiple(table, { "AXRowCount", "AXColumnCount" });
    const auto rows = AX::integer(AX::find(counts, "AXRowCount"));
    const auto columns = AX::integer(AX::find(counts, "AXColumnCount"));
    if (!rows || !columns) {
        return std::nullopt;
    }
    return std::pair { *rows, *columns };
}

} // namespace

bool isSheet(const AXElement& table)
{
    const auto counts = cellCounts(table);
    return counts && AccessibilityBackend::isLargeTable(counts->first, counts->second);
}

namespace {

// What a spreadsheet's panes are made of: the only elements looked into on the way to its sheet.
bool isPaneContainer(const std::u16string& role)
{
    static const std::set<std::u16string> containers { u"AXGroup", u"AXScrollArea", u"AXSplitGroup" };
    return containers.contains(role);
}

// Cells of one row are drawn side by side at the same height.
bool onOneRow(const Leaf& left, const Leaf& right)
{
    return left.frame && right.frame && std::abs(left.frame->minY() - right.frame->minY()) < 2
        && right.frame->minX() >= left.frame->minX();
}

} // namespace

std::optional<AXElement> sheetInPane(const AXElement& pane)
{
    std::deque<std::pair<AXElement, int>> queue;
    int looked = 0;
    // Whether an element is the sheet; else, when it may hold it, it is queued to be looked into.
    const auto isSheetOrQueued = [&queue](const AXElement& element, int depth) {
        const auto role = AX::string(element, "AXRole").value_or(u"");
        if (AXLeafWalk::tableRoles().contains(role)) {
            const auto counts = cellCounts(element);
            if (counts) {
                return AccessibilityBackend::isLargeTable(counts->first, counts->second);
            }
            // A table by its role that tells no counts: a spreadsheet's document, around its sheet.
        } else if (!isPaneContainer(role)) {
            return false;
        }
        if (depth < kPaneSearchDepth) {
            queue.emplace_back(element, depth);
        }
        return false;
    };
    if (isSheetOrQueued(pane, 0)) {
        return pane;
    }
    while (!queue.empty() && looked < kPaneSearchLimit) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        for (const auto& child : AX::children(element)) {
            if (++looked > kPaneSearchLimit) {
                break;
            }
            if (isSheetOrQueued(child, depth + 1)) {
                return child;
            }
        }
    }
    return std::nullopt;
}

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
