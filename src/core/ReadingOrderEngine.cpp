#include "ReadingOrderEngine.h"

#include "AnchorResolver.h"
#include "ReadingOrderBlocks.h"
#include "ReadingOrderParagraphs.h"
#include "ReadingOrderTables.h"
#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace sayloft::ReadingOrderEngine {

namespace {

// A recognised line as the engine keeps it: trimmed of spaces and tabs, its word ranges moved by
// what the trim took from the front so that they still point at the same words.
Line cleanedLine(const OCRLine& recognised, std::u16string_view trimmed)
{
    const auto prefix = static_cast<std::int64_t>(trimmed.data() - recognised.text.data());
    Line line { std::u16string(trimmed), recognised.rect, recognised.confidence, recognised.words };
    if (prefix != 0) {
        for (OCRWord& word : line.words) {
            word.utf16Range = UTF16Text::shifted(word.utf16Range, -prefix);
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
        if (!(recognised.confidence >= config.minConfidence) || !recognised.rect.isFinite()) {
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

namespace {

// One paragraph of the layout in reading order, with the index of its block.
struct Entry
{
    std::size_t block;
    const Paragraph* paragraph;
};

// A line within reach of the pointer.
struct Candidate
{
    std::size_t pIndex; // reading position of the line's paragraph
    std::size_t lIndex; // the line within that paragraph
    double score; // 4 x vertical distance + horizontal distance; smaller is closer
    double hDist;
    ScreenRect rect;
};

std::vector<Candidate> candidates(const std::vector<Entry>& entries, ScreenPoint pointer, const Config& config)
{
    std::vector<Candidate> found;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        const std::vector<Line>& lines = entries[p].paragraph->lines;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const ScreenRect& r = lines[l].rect;
            const double h = std::max(r.height(), 1.0);
            const double dy = r.verticalDistance(pointer);
            const double dx = r.horizontalDistance(pointer);
            if (dy <= h * config.verticalSnapLines
                && dx <= std::max(config.minHorizontalSnap, h * config.horizontalSnapLines)) {
                found.push_back({ p, l, 4 * dy + dx, dx, r });
            }
        }
    }
    std::stable_sort(
        found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    return found;
}

// The best candidate, unless the nearest line of another block is about as near: then the column
// after the gutter when the two lie on either side of the pointer, else no choice at all.
const Candidate* choose(const std::vector<Candidate>& found, const std::vector<Entry>& entries, double x)
{
    const Candidate& best = found.front();
    const auto rival = std::find_if(found.begin() + 1, found.end(),
        [&](const Candidate& c) { return entries[c.pIndex].block != entries[best.pIndex].block; });
    if (rival == found.end() || best.hDist <= 0 || rival->hDist <= 0
        || rival->score - best.score >= std::max(8.0, 0.25 * best.score)) {
        return &best;
    }
    const bool bestLeft = best.rect.minX() < x;
    const bool rivalLeft = rival->rect.minX() < x;
    if (bestLeft != rivalLeft) {
        return bestLeft ? &*rival : &best;
    }
    return nullptr;
}

// Whether `other` stands in the pointed block's column: the two share at least half the narrower one's width.
bool inPointedColumn(const Block& pointed, const Block& other)
{
    const double narrower = std::min(pointed.rect.width(), other.rect.width());
    return pointed.rect.horizontalOverlap(other.rect) >= 0.5 * narrower;
}

// A narrow block of short lines beside the pointed block, such as a sidebar or a navigation column.
bool isSidebar(const Block& pointed, const Block& other)
{
    const ScreenRect& a = pointed.rect;
    const ScreenRect& b = other.rect;
    if (a.horizontalOverlap(b) > 0 || !(b.width() < 0.4 * a.width()) || other.lines.size() < 3) {
        return false;
    }
    std::int64_t characters = 0;
    for (const Line& line : other.lines) {
        characters += perceivedLength(line.text);
    }
    return characters / static_cast<std::int64_t>(other.lines.size()) < 28;
}

ConfidenceCategory confidenceOf(float recognition, AnchorPrecision precision)
{
    if (recognition > 0.8f && (precision == AnchorPrecision::Character || precision == AnchorPrecision::Word)) {
        return ConfidenceCategory::High;
    }
    if (recognition > 0.5f) {
        return ConfidenceCategory::Medium;
    }
    return ConfidenceCategory::Low;
}

} // namespace

std::variant<OCRReadingResult, ReadingError> read(
    const std::vector<OCRLine>& lines, ScreenPoint pointer, const Config& config)
{
    const std::vector<Block> blocks = layout(lines, config);
    if (blocks.empty()) {
        return ReadingError(ReadingError::Kind::OcrFoundNothing);
    }
    std::vector<Entry> entries;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (const Paragraph& paragraph : blocks[b].paragraphs) {
            entries.push_back({ b, &paragraph });
        }
    }
    // A pointer that is not a finite point is near no line (and would otherwise be inside all of them).
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) {
        return ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
    }
    const std::vector<Candidate> found = candidates(entries, pointer, config);
    if (found.empty()) {
        return ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
    }
    const Candidate* chosen = choose(found, entries, pointer.x);
    if (!chosen) {
        return ReadingError(ReadingError::Kind::AmbiguousPosition);
    }

    const std::size_t pIndex = chosen->pIndex;
    const Paragraph& pointed = *entries[pIndex].paragraph;
    const Line& line = pointed.lines[chosen->lIndex];
    std::int64_t offsetInLine = 0;
    AnchorPrecision sourcePrecision = AnchorPrecision::Line;
    if (pointed.role != BlockRole::Table && line.rect.minX() <= pointer.x && pointer.x <= line.rect.maxX()
        && !line.words.empty()) {
        const auto word = std::find_if(
            line.words.begin(), line.words.end(), [&](const OCRWord& w) { return w.rect.maxX() >= pointer.x; });
        offsetInLine = (word == line.words.end() ? line.words.back() : *word).utf16Range.location;
        // A word range from outside the line's text must not carry the start elsewhere (or overflow).
        offsetInLine = std::clamp<std::int64_t>(offsetInLine, 0, UTF16Text::length(line.text));
        sourcePrecision = AnchorPrecision::Word;
    }
    const std::int64_t offset = pointed.lineOffsets[chosen->lIndex] + offsetInLine;
    const ResolvedAnchor start = AnchorResolver::resolve(pointed.text, offset, sourcePrecision);

    std::vector<ReadingBlock> reading;
    const std::u16string_view rest
        = std::u16string_view(pointed.text)
              .substr(static_cast<std::size_t>(UTF16Text::index(pointed.text, start.utf16Offset)));
    const std::u16string_view first = Unicode::trimWhitespaceAndNewlines(rest);
    if (!first.empty()) {
        reading.push_back(
            makeBlock(std::u16string(first), pointed.role, pointed.rect, static_cast<std::int64_t>(pIndex)));
    }
    const std::size_t pointedBlock = entries[pIndex].block;
    std::vector<std::optional<bool>> sidebar(blocks.size());
    for (std::size_t p = pIndex + 1; p < entries.size(); ++p) {
        const std::size_t b = entries[p].block;
        if (config.pointedColumnOnly && b != pointedBlock && !inPointedColumn(blocks[pointedBlock], blocks[b])) {
            continue;
        }
        if (config.skipSidebars && b != pointedBlock) {
            if (!sidebar[b]) {
                sidebar[b] = isSidebar(blocks[pointedBlock], blocks[b]);
            }
            if (*sidebar[b]) {
                continue;
            }
        }
        const Paragraph& paragraph = *entries[p].paragraph;
        reading.push_back(makeBlock(paragraph.text, paragraph.role, paragraph.rect, static_cast<std::int64_t>(p)));
    }
    if (reading.empty()) {
        return ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
    }
    return OCRReadingResult { std::move(reading), start.precision, confidenceOf(line.confidence, start.precision) };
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
    return std::all_of(blocks.begin(), blocks.end(),
        [&](const Block& block) { return block.rect.horizontalOverlap(widest->rect) > 0; });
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
