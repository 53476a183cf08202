#include "ReadingOrderEngine.h"

#include "ReadingOrderBlocks.h"
#include "ReadingOrderParagraphs.h"
#include "ReadingOrderTables.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace sayloft::ReadingOrderEngine {

namespace {

bool isFinite(const ScreenRect& r)
{
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) && std::isfinite(r.maxY());
}

// A recognised line as the engine keeps it: trimmed of spaces and tabs, its word ranges moved by
// what the trim took from the front so that they still point at the same words.
Line cleanedLine(const OCRLine& recognised, std::u16string_view trimmed)
{
    const auto prefix = static_cast<std::int64_t>(trimmed.data() - recognised.text.data());
    Line line { std::u16string(trimmed), recognised.rect, recognised.confidence, recognised.words };
    if (prefix != 0) {
        for (OCRWord& word : line.words) {
            if (word.utf16Range.isFound()) {
                word.utf16Range.location -= prefix;
            }
        }
    }
    return line;
}

} // namespace

std::vector<Block> layout(const std::vector<OCRLine>& lines, const Config& config)
{
    std::vector<Line> cleaned;
    cleaned.reserve(lines.size());
    for (const OCRLine& recognised : lines) {
        // A box that is not finite cannot be placed on the page; NaN confidences fail the comparison.
        if (!(recognised.confidence >= config.minConfidence) || !isFinite(recognised.rect)) {
            continue;
        }
        const std::u16string_view trimmed = Unicode::trimSpacesAndTabs(recognised.text);
        if (trimmed.empty()) {
            continue;
        }
        cleaned.push_back(cleanedLine(recognised, trimmed));
    }
    cleaned = dedupe(std::move(cleaned));

    std::vector<Line> pieces;
    pieces.reserve(cleaned.size());
    for (Line& line : cleaned) {
        if (line.words.size() < 2) {
            pieces.push_back(std::move(line));
            continue;
        }
        for (Line& piece : splitAtGutters(line)) {
            pieces.push_back(std::move(piece));
        }
    }
    pieces = mergeSameRowFragments(std::move(pieces));
    if (pieces.empty()) {
        return {};
    }

    TableSearch tables = detectTables(std::move(pieces));
    std::vector<Block> blocks = groupIntoBlocks(std::move(tables.rest));
    for (Block& table : tables.tables) {
        blocks.push_back(std::move(table));
    }
    blocks = xyCutOrder(std::move(blocks));
    for (Block& block : blocks) {
        block.paragraphs = block.isTable() ? tableParagraphs(block) : paragraphs(block);
    }
    return blocks;
}

std::vector<OCRLine> removingInterfaceText(
    const std::vector<OCRLine>& lines, const std::vector<ScreenRect>& controls, std::optional<double> titleBarBottom)
{
    std::vector<OCRLine> kept;
    for (const OCRLine& line : lines) {
        const ScreenPoint centre { line.rect.midX(), line.rect.midY() };
        if (titleBarBottom && centre.y < *titleBarBottom) {
            continue;
        }
        if (std::any_of(controls.begin(), controls.end(), [&](const ScreenRect& c) { return c.contains(centre); })) {
            continue;
        }
        kept.push_back(line);
    }
    return kept;
}

std::vector<ReadingBlock> orderedBlocks(const std::vector<OCRLine>& lines, const Config& config)
{
    std::vector<ReadingBlock> result;
    for (const Block& block : layout(lines, config)) {
        for (const Paragraph& paragraph : block.paragraphs) {
            result.push_back(
                makeBlock(paragraph.text, paragraph.role, paragraph.rect, static_cast<std::int64_t>(result.size())));
        }
    }
    return result;
}

bool isSingleColumn(const std::vector<OCRLine>& lines, const Config& config)
{
    const std::vector<Block> blocks = layout(lines, config);
    if (blocks.empty()) {
        return false;
    }
    if (std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.isTable(); })) {
        return false;
    }
    const Block* widest = &blocks.front();
    for (const Block& block : blocks) {
        if (block.rect.width() > widest->rect.width()) {
            widest = &block;
        }
    }
    return std::all_of(blocks.begin(), blocks.end(), [&](const Block& block) {
        return std::min(block.rect.maxX(), widest->rect.maxX()) - std::max(block.rect.minX(), widest->rect.minX()) > 0;
    });
}

std::vector<std::u16string> orderedParagraphTexts(const std::vector<OCRLine>& lines, const Config& config)
{
    std::vector<std::u16string> texts;
    for (const Block& block : layout(lines, config)) {
        for (const Paragraph& paragraph : block.paragraphs) {
            texts.push_back(paragraph.text);
        }
    }
    return texts;
}

} // namespace sayloft::ReadingOrderEngine
