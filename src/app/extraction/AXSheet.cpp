#include "extraction/AXSheet.h"

#include "ax/AccessibilityBackend.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace sayloft::AXSheet {

namespace {

// A table's row and column counts, from answers that hold them; absent when it tells neither.
std::optional<std::pair<std::int64_t, std::int64_t>> cellCounts(const std::map<std::string, AXValue>& answers)
{
    const auto rows = AX::integer(AX::find(answers, "AXRowCount"));
    const auto columns = AX::integer(AX::find(answers, "AXColumnCount"));
    if (!rows || !columns) {
        return std::nullopt;
    }
    return std::pair { *rows, *columns };
}

} // namespace

bool isSheet(const AXElement& table)
{
    const auto counts = cellCounts(AX::multiple(table, { "AXRowCount", "AXColumnCount" }));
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
    // What tells a sheet, a table around it and a pane apart: asked of each level's children at once.
    static const std::vector<std::string> kAsked { "AXRole", "AXRowCount", "AXColumnCount" };
    enum class Found { Sheet, Container, Neither };
    const auto found = [](const std::map<std::string, AXValue>& answers) {
        const auto role = AX::string(AX::find(answers, "AXRole")).value_or(u"");
        if (AXLeafWalk::tableRoles().contains(role)) {
            if (const auto counts = cellCounts(answers)) {
                return AccessibilityBackend::isLargeTable(counts->first, counts->second) ? Found::Sheet
                                                                                         : Found::Neither;
            }
            // A table by its role that tells no counts: a spreadsheet's document, around its sheet.
            return Found::Container;
        }
        return isPaneContainer(role) ? Found::Container : Found::Neither;
    };
    const auto atPane = found(AX::multiple(pane, kAsked));
    if (atPane == Found::Sheet) {
        return pane;
    }
    // A level at a time: the children of all its containers in one request, what they are in one
    // more, where an element at a time took a round trip each.
    const auto limit = static_cast<std::size_t>(kPaneSearchLimit);
    std::size_t looked = 0;
    std::vector<AXElement> level;
    if (atPane == Found::Container) {
        level.push_back(pane);
    }
    for (int depth = 1; !level.empty() && looked < limit; ++depth) {
        std::vector<AXElement> children;
        for (const auto& values : AX::multipleOfEach(level, { "AXChildren" })) {
            for (const auto& child : AX::elements(AX::find(values, "AXChildren"))) {
                if (looked < limit) {
                    children.push_back(child);
                    ++looked;
                }
            }
        }
        const auto answers = AX::multipleOfEach(children, kAsked);
        level.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const auto what = found(answers[i]);
            if (what == Found::Sheet) {
                return children[i];
            }
            if (what == Found::Container && depth < kPaneSearchDepth) {
                level.push_back(children[i]);
            }
        }
    }
    return std::nullopt;
}

std::optional<AXElement> rowInChain(const std::vector<AXElement>& chain, const AXElement& sheet)
{
    const auto at = std::find(chain.begin(), chain.end(), sheet);
    if (at == chain.begin() || at == chain.end()) {
        return std::nullopt;
    }
    const auto& row = *std::prev(at);
    if (AX::string(row, "AXRole") != u"AXRow") {
        return std::nullopt;
    }
    return row;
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
