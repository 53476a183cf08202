#include "extraction/AXTableReader.h"

#include "extraction/AXHelpers.h"
#include "UnicodeText.h"

#include <algorithm>

namespace sayloft::AXTableReader {

namespace {

// Counted as the table model counts it: a cell of blanks is empty.
bool hasText(const std::vector<std::u16string>& row)
{
    return std::any_of(
        row.begin(), row.end(), [](const auto& cell) { return !Unicode::trimWhitespaceAndNewlines(cell).empty(); });
}

std::vector<AXElement> rowElements(const AXElement& table)
{
    auto rows = AX::elements(table.attribute("AXRows"));
    if (rows.empty()) {
        for (const auto& child : AX::children(table)) {
            if (AX::string(child, "AXRole") == u"AXRow") {
                rows.push_back(child);
            }
        }
    }
    if (rows.size() > kRowLimit) {
        rows.resize(kRowLimit);
    }
    return rows;
}

} // namespace

TablePlan plan(std::vector<std::vector<std::u16string>> rows, std::optional<std::vector<std::u16string>> header,
    std::optional<std::size_t> pointedRow)
{
    TablePlan out;
    const auto rowCount = static_cast<std::int64_t>(rows.size());
    const auto rowsWithText = static_cast<std::int64_t>(std::count_if(rows.begin(), rows.end(), hasText));
    out.model = TableModel::infer(std::move(rows), std::move(header));
    const auto bodyRows = static_cast<std::int64_t>(out.model.rows.size());
    out.headerShift = rowsWithText - bodyRows;
    if (pointedRow && static_cast<std::int64_t>(*pointedRow) < rowCount) {
        out.startRow = std::max<std::int64_t>(static_cast<std::int64_t>(*pointedRow) - out.headerShift, 0);
    }
    out.lines = TableReading::spokenRows(out.model, static_cast<std::size_t>(out.startRow));
    // A column line first belongs to no row: it rides on the row before the first body row.
    const auto bodyLines = std::max<std::int64_t>(bodyRows - out.startRow, 0);
    const std::int64_t lead = static_cast<std::int64_t>(out.lines.size()) > bodyLines ? 1 : 0;
    for (std::size_t j = 0; j < out.lines.size(); ++j) {
        const auto position = out.startRow + static_cast<std::int64_t>(j) - lead + out.headerShift;
        out.rowOfLine.push_back(
            static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(rowCount - 1, 0))));
    }
    return out;
}

std::u16string joinCellTexts(const std::vector<std::u16string>& texts)
{
    std::u16string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined.push_back(u' ');
        }
        joined.append(texts[i]);
    }
    std::u16string out;
    bool blankPending = false;
    for (std::size_t i = 0; i < joined.size();) {
        std::size_t units = 1;
        const auto c = Unicode::codePointAt(joined, i, &units);
        if (Unicode::isWhitespace(c) || Unicode::isNewline(c)) {
            blankPending = !out.empty();
        } else {
            if (blankPending) {
                out.push_back(u' ');
                blankPending = false;
            }
            out.append(joined, i, units);
        }
        i += units;
    }
    return out;
}

std::u16string text(const AccessibilityExtractor& extractor, const AXElement& cell, Budget& budget)
{
    std::vector<Leaf> leaves;
    AXLeafWalk::collect(extractor, cell, leaves, budget, AXLeafWalk::Visit { false, true, false });
    std::vector<std::u16string> texts;
    texts.reserve(leaves.size());
    for (auto& leaf : leaves) {
        texts.push_back(std::move(leaf.text));
    }
    return joinCellTexts(texts);
}

std::optional<std::vector<Leaf>> tableLeaves(const AccessibilityExtractor& extractor, const AXElement& table,
    const std::optional<AXElement>& pointedRow, Budget& budget)
{
    const auto rowList = rowElements(table);
    if (rowList.empty()) {
        return std::nullopt;
    }
    std::vector<std::vector<std::u16string>> rows;
    rows.reserve(rowList.size());
    for (const auto& row : rowList) {
        std::vector<std::u16string> cells;
        // Once the budget is spent every cell reads empty, and a row of empty cells is dropped by
        // the model just like a row without cells: asking for its children would change nothing.
        if (!budget.isExhausted()) {
            for (const auto& cell : AX::children(row)) {
                cells.push_back(text(extractor, cell, budget));
            }
        }
        rows.push_back(std::move(cells));
    }

    std::optional<std::vector<std::u16string>> header;
    const auto headerCells = AX::elements(table.attribute("AXColumnHeaderUIElements"));
    if (!headerCells.empty()) {
        header.emplace();
        for (const auto& cell : headerCells) {
            header->push_back(text(extractor, cell, budget));
        }
    }

    std::optional<std::size_t> pointed;
    if (pointedRow) {
        const auto at = std::find(rowList.begin(), rowList.end(), *pointedRow);
        if (at != rowList.end()) {
            pointed = static_cast<std::size_t>(at - rowList.begin());
        }
    }

    const auto lines = plan(std::move(rows), std::move(header), pointed);
    std::vector<std::optional<ScreenRect>> frames(rowList.size());
    std::vector<bool> framed(rowList.size(), false);
    std::vector<Leaf> out;
    out.reserve(lines.lines.size());
    for (std::size_t j = 0; j < lines.lines.size(); ++j) {
        const auto position = lines.rowOfLine[j];
        if (!framed[position]) {
            frames[position] = AX::frame(rowList[position]);
            framed[position] = true;
        }
        out.push_back(Leaf { rowList[position], lines.lines[j], frames[position], false, true });
    }
    return out;
}

} // namespace sayloft::AXTableReader
