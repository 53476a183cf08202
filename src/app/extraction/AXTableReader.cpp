#include "extraction/AXTableReader.h"

#include "UnicodeText.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXSheet.h"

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

// Rows whose cells are asked for together.
constexpr std::size_t kRowBatch = 8;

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

CellTexts texts(const AccessibilityExtractor& extractor, const std::vector<AXElement>& cells, Budget& budget)
{
    CellTexts out;
    out.texts.reserve(cells.size());
    for (auto& leaves :
        AXLeafWalk::collectApart(extractor, cells, budget, AXLeafWalk::Visit { false, true, false }, &out.whole)) {
        std::vector<std::u16string> parts;
        parts.reserve(leaves.size());
        for (auto& leaf : leaves) {
            parts.push_back(std::move(leaf.text));
        }
        out.texts.push_back(joinCellTexts(parts));
    }
    return out;
}

std::optional<std::vector<Leaf>> tableLeaves(const AccessibilityExtractor& extractor, const AXElement& table,
    const std::optional<AXElement>& pointedRow, Budget& budget)
{
    // A sheet's rows on screen are a window on a million: read in reading order, as text.
    if (AXSheet::isSheet(table)) {
        return std::nullopt;
    }
    const auto rowList = rowElements(table);
    if (rowList.empty()) {
        return std::nullopt;
    }
    // The column names first: read after the rows, a budget spent on the rows would leave them
    // empty, and the rows would be spoken without them.
    std::optional<std::vector<std::u16string>> header;
    const auto headerCells = AX::elements(table.attribute("AXColumnHeaderUIElements"));
    if (!headerCells.empty()) {
        auto names = texts(extractor, headerCells, budget);
        if (names.whole < headerCells.size()) {
            return std::vector<Leaf>();
        }
        header = std::move(names.texts);
    }
    // A few rows at a time: their cells in one request, then the cells' texts. Once the budget is
    // spent every cell reads empty, and a row of empty cells is dropped by the model just like a
    // row without cells: asking for the later rows' children would change nothing. The row the
    // budget ran out in is emptied too: it may have lost its last cells.
    std::vector<std::vector<std::u16string>> rows(rowList.size());
    for (std::size_t first = 0; first < rowList.size() && !budget.isExhausted(); first += kRowBatch) {
        const auto end = std::min(rowList.size(), first + kRowBatch);
        const std::vector<AXElement> batch(
            rowList.begin() + static_cast<std::ptrdiff_t>(first), rowList.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<AXElement> cells;
        std::vector<std::size_t> cellCounts;
        for (const auto& values : AX::multipleOfEach(batch, { "AXChildren" })) {
            const auto rowCells = AX::elements(AX::find(values, "AXChildren"));
            cells.insert(cells.end(), rowCells.begin(), rowCells.end());
            cellCounts.push_back(rowCells.size());
        }
        auto cellTexts = texts(extractor, cells, budget);
        auto next = cellTexts.texts.begin();
        std::size_t cellsBefore = 0;
        for (std::size_t i = 0; i < cellCounts.size(); ++i) {
            cellsBefore += cellCounts[i];
            if (cellsBefore > cellTexts.whole) {
                break;
            }
            rows[first + i].assign(std::make_move_iterator(next),
                std::make_move_iterator(next + static_cast<std::ptrdiff_t>(cellCounts[i])));
            next += static_cast<std::ptrdiff_t>(cellCounts[i]);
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
    // The frames of the rows spoken, in one request.
    std::vector<std::size_t> spoken(lines.rowOfLine);
    std::sort(spoken.begin(), spoken.end());
    spoken.erase(std::unique(spoken.begin(), spoken.end()), spoken.end());
    std::vector<AXElement> spokenRows;
    for (const auto position : spoken) {
        spokenRows.push_back(rowList[position]);
    }
    std::vector<std::optional<ScreenRect>> frames(rowList.size());
    const auto places = AX::multipleOfEach(spokenRows, { "AXPosition", "AXSize" });
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        frames[spoken[i]] = AX::frame(AX::find(places[i], "AXPosition"), AX::find(places[i], "AXSize"));
    }
    std::vector<Leaf> out;
    out.reserve(lines.lines.size());
    for (std::size_t j = 0; j < lines.lines.size(); ++j) {
        const auto position = lines.rowOfLine[j];
        out.push_back(Leaf { rowList[position], lines.lines[j], frames[position], false, true });
    }
    return out;
}

} // namespace sayloft::AXTableReader
