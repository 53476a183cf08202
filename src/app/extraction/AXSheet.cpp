#include "extraction/AXSheet.h"

#include "ax/AccessibilityBackend.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <algorithm>
#include <cmath>
#include <deque>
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
    std::deque<std::pair<AXElement, int>> queue;
    // Whether an element is the sheet; else, when it may hold it, it is queued to be looked into.
    const auto isSheetOrQueued
        = [&queue](const AXElement& element, const std::map<std::string, AXValue>& answers, int depth) {
              const auto role = AX::string(AX::find(answers, "AXRole")).value_or(u"");
              if (AXLeafWalk::tableRoles().contains(role)) {
                  if (const auto counts = cellCounts(answers)) {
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
    if (isSheetOrQueued(pane, AX::multiple(pane, kAsked), 0)) {
        return pane;
    }
    const auto limit = static_cast<std::size_t>(kPaneSearchLimit);
    std::size_t looked = 0;
    while (!queue.empty() && looked < limit) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        auto children = AX::children(element);
        children.resize(std::min(children.size(), limit - looked));
        looked += children.size();
        const auto answers = AX::multipleOfEach(children, kAsked);
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (isSheetOrQueued(children[i], answers[i], depth + 1)) {
                return children[i];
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
