#include "extraction/AXParagraphBoxes.h"

#include "UTF16Text.h"

#include <cmath>
#include <vector>

namespace sayloft::AXParagraphBoxes {
namespace {

// One paragraph of the text: [start, end), its line break left out.
struct Paragraph
{
    std::int64_t start = 0;
    std::int64_t end = 0;
};

std::vector<Paragraph> paragraphsOf(std::u16string_view text)
{
    std::vector<Paragraph> out;
    std::int64_t start = 0;
    const auto length = UTF16Text::length(text);
    for (std::int64_t i = 0; i < length; ++i) {
        if (text[static_cast<std::size_t>(i)] == u'\n') {
            out.push_back({ start, i });
            start = i + 1;
        }
    }
    if (start < length) {
        out.push_back({ start, length });
    }
    return out;
}

bool isUsable(const std::optional<ScreenRect>& box)
{
    return box && box->height() > 0;
}

// The first offset in [lo, hi) for which `holds` is true, `holds` being false before some offset
// and true from there on; hi when it never holds; nothing when a box is missing.
std::optional<std::int64_t> firstWhere(
    std::int64_t lo, std::int64_t hi, const BoxOf& boxOf, const std::function<bool(const ScreenRect&)>& holds)
{
    while (lo < hi) {
        const auto mid = lo + (hi - lo) / 2;
        const auto box = boxOf(mid);
        if (!isUsable(box)) {
            return std::nullopt;
        }
        if (holds(*box)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

} // namespace

Pointed pointedCharacter(
    std::u16string_view text, const ScreenRect& view, double scrolledLines, ScreenPoint point, const BoxOf& boxOf)
{
    std::vector<Paragraph> paragraphs = paragraphsOf(text);
    std::vector<std::size_t> nonEmpty;
    for (std::size_t i = 0; i < paragraphs.size() && nonEmpty.size() < 2; ++i) {
        if (paragraphs[i].end > paragraphs[i].start) {
            nonEmpty.push_back(i);
        }
    }
    if (nonEmpty.empty()) {
        return { std::nullopt, "no text" };
    }
    const auto first = boxOf(paragraphs[nonEmpty[0]].start);
    if (!isUsable(first)) {
        return { std::nullopt, "no box" };
    }
    const double top = first->minY();
    const double height = first->height();
    if (nonEmpty.size() > 1) {
        const auto second = boxOf(paragraphs[nonEmpty[1]].start);
        if (!isUsable(second)) {
            return { std::nullopt, "no box" };
        }
        if (std::abs(second->minY() - top) > 0.5) {
            return { std::nullopt, "paragraphs begin at different heights" };
        }
    }
    // The view's first line: the common top moved down by the scroll position. Its blank space
    // above the text at the document's top, and the view's border, lie between the two.
    const double shift = top + scrolledLines - view.minY();
    if (shift < -kEdgeLines * height || shift > (kTopMarginLines + kEdgeLines) * height) {
        return { std::nullopt, "the boxes' top lies " + std::to_string(std::lround(shift)) + "pt from the view's" };
    }

    // The line of the pointer among all the text's lines, wherever the top margin puts the first.
    const double margin = scrolledLines > 0 ? 0 : kTopMarginLines;
    const auto lineAt = [&](double lines) {
        return static_cast<std::int64_t>(std::floor(scrolledLines + (point.y - top - scrolledLines) / height - lines));
    };
    const auto line = lineAt(-kEdgeLines);
    if (line != lineAt(margin + kEdgeLines)) {
        return { std::nullopt, "the pointer lies near a line's edge" };
    }
    if (line < 0) {
        return { std::nullopt, "the pointer lies above the text" };
    }

    // The paragraph that holds that line: the lines of those before it counted from the box of their
    // last character.
    std::int64_t linesBefore = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (static_cast<std::int64_t>(i) >= kMaxParagraphsCounted) {
            return { std::nullopt, "too many paragraphs before the pointer" };
        }
        const auto& p = paragraphs[i];
        std::int64_t lines = 1;
        if (p.end > p.start) {
            const auto last = boxOf(p.end - 1);
            if (!isUsable(last)) {
                return { std::nullopt, "no box" };
            }
            lines = std::lround((last->minY() - top) / height) + 1;
            if (lines < 1) {
                return { std::nullopt, "a paragraph ends above its start" };
            }
        }
        if (line >= linesBefore + lines) {
            linesBefore += lines;
            continue;
        }
        if (p.end == p.start) {
            return { std::nullopt, "the pointer lies on an empty line" };
        }
        // The pointed line of this paragraph, then the last character on it that begins at or left
        // of the pointer.
        const double lineTop = top + static_cast<double>(line - linesBefore) * height;
        const auto onOrBelow = [lineTop](const ScreenRect& box) { return box.midY() > lineTop; };
        const auto below = [lineTop, height](const ScreenRect& box) { return box.midY() > lineTop + height; };
        // The paragraph's first and last lines begin and end with it: no box need be asked for.
        const auto pointedLine = line - linesBefore;
        const auto lineStart
            = pointedLine == 0 ? std::optional<std::int64_t>(p.start) : firstWhere(p.start, p.end, boxOf, onOrBelow);
        const auto lineEnd
            = pointedLine == lines - 1 ? std::optional<std::int64_t>(p.end) : firstWhere(p.start, p.end, boxOf, below);
        if (!lineStart || !lineEnd || *lineStart >= *lineEnd) {
            return { std::nullopt, "no box" };
        }
        const auto startBox = boxOf(*lineStart);
        const auto endBox = boxOf(*lineEnd - 1);
        if (!isUsable(startBox) || !isUsable(endBox)) {
            return { std::nullopt, "no box" };
        }
        if (point.x < startBox->minX() || point.x > endBox->maxX()) {
            return { std::nullopt, "the pointer lies beside the pointed line" };
        }
        const auto right
            = firstWhere(*lineStart, *lineEnd, boxOf, [&point](const ScreenRect& box) { return box.minX() > point.x; });
        if (!right) {
            return { std::nullopt, "no box" };
        }
        return { std::max(*lineStart, *right - 1), {} };
    }
    return { std::nullopt, "the pointer lies below the text" };
}

} // namespace sayloft::AXParagraphBoxes
