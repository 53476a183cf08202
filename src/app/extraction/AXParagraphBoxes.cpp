#include "extraction/AXParagraphBoxes.h"

#include "NumberConversion.h"
#include "UTF16Text.h"

#include <algorithm>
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

// The usual scales of a desktop, in quarter steps: a scaled application subtracts its scroll
// position from its boxes in its own pixels, which the screen shows this many points wide.
constexpr double kScales[] = { 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4 };

// The height of the view's lines as the boxes tell it: the gap between the first two lines of the
// first paragraph that wraps, then the span of the longest paragraph over its lines. Boxes are
// given in whole points, so a span is known to under a point, and the height to under a point
// shared by the lines of the longest span. Qt 5 gives its lines a whole number of pixels each
// (its line heights are rounded up): while every span is a whole number of first gaps, that gap is
// the height, with no error of its own.
class LinePitch
{
public:
    bool known() const { return m_lines > 0; }
    double height() const { return m_exact ? m_gap : m_span / static_cast<double>(m_lines); }
    // How far the true height may lie from height().
    double error() const { return m_exact ? 0 : 1.0 / static_cast<double>(m_lines); }
    void learn(double span, std::int64_t lines)
    {
        if (m_lines == 0) {
            m_gap = span;
            m_exact = span == std::round(span);
        }
        m_exact = m_exact && span == m_gap * static_cast<double>(lines);
        if (lines > m_lines) {
            m_span = span;
            m_lines = lines;
        }
    }
    // How many lines below its first a paragraph's last line lies, its top `span` points below its
    // first's; absent when that is not a whole number of lines beyond doubt.
    std::optional<std::int64_t> linesIn(double span) const
    {
        const auto lines = saturatingInt(std::round(span / height()));
        const double slack = 1.0 + static_cast<double>(lines) / static_cast<double>(m_lines);
        if (lines < 1 || std::abs(span - static_cast<double>(lines) * height()) > slack || slack >= height() / 2) {
            return std::nullopt;
        }
        return lines;
    }

private:
    double m_gap = 0;
    double m_span = 0;
    std::int64_t m_lines = 0;
    bool m_exact = false;
};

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
    // A box may be taller or shorter than its line (Qt 5: the font's height, not the line's): it
    // only bounds how far the line's top may lie from the box's.
    const double boxHeight = first->height();
    if (nonEmpty.size() > 1) {
        const auto second = boxOf(paragraphs[nonEmpty[1]].start);
        if (!isUsable(second)) {
            return { std::nullopt, "no box" };
        }
        if (std::abs(second->minY() - top) > 0.5) {
            return { std::nullopt, "paragraphs begin at different heights" };
        }
    }

    // The lines of the paragraphs from the first on, counted from the box of each one's last
    // character, until they pass the view's last line; the line height learnt on the way.
    LinePitch pitch;
    std::vector<std::int64_t> firstLine;
    std::int64_t counted = 0;
    std::int64_t lines = 0;
    bool unboxed = false;
    for (const auto& p : paragraphs) {
        // Up to the pointer's line, at the most lines the pointer can lie below the view's first (a
        // line is at least half as high as its box); beyond it only as far as a paragraph that
        // wraps, to learn the line height from. Qt 5 lays out only the paragraphs it has drawn:
        // the boxes of those below the view, or jumped over, are empty.
        const double shortest = pitch.known() ? pitch.height() - pitch.error() : boxHeight / 2;
        const bool pastPointer
            = static_cast<double>(lines) > scrolledLines + (point.y - (top + scrolledLines)) / shortest;
        if (pastPointer && pitch.known()) {
            break;
        }
        firstLine.push_back(lines);
        if (p.end == p.start) {
            ++lines;
            continue;
        }
        if (++counted > kMaxParagraphsCounted) {
            if (pastPointer) {
                firstLine.pop_back();
                break;
            }
            return { std::nullopt, "too many paragraphs before the pointer" };
        }
        // A paragraph never drawn ends the count: a place past it stays in doubt.
        const auto last = boxOf(p.end - 1);
        if (!isUsable(last)) {
            firstLine.pop_back();
            unboxed = true;
            break;
        }
        const double span = last->minY() - top;
        if (span < -0.5) {
            return { std::nullopt, "a paragraph ends above its start" };
        }
        if (span <= 0.5) {
            ++lines;
            continue;
        }
        if (!pitch.known()) {
            const auto second
                = firstWhere(p.start, p.end, boxOf, [top](const ScreenRect& box) { return box.minY() > top + 0.5; });
            const auto secondBox = second && *second < p.end ? boxOf(*second) : std::nullopt;
            if (!isUsable(secondBox)) {
                return { std::nullopt, "no box" };
            }
            pitch.learn(secondBox->minY() - top, 1);
        }
        const auto below = pitch.linesIn(span);
        if (!below) {
            return { std::nullopt, "the lines' height is unclear" };
        }
        pitch.learn(span, *below);
        lines = saturatingAdd(lines, saturatingAdd(*below, 1));
    }
    firstLine.push_back(lines);
    if (!pitch.known()) {
        // Every paragraph before the view's foot is one line: the boxes never tell a line's height.
        return { std::nullopt, unboxed ? "no box" : "no paragraph wraps" };
    }
    const double height = pitch.height();

    // The view's first line: the common top moved down by the scroll position, in the
    // application's own pixels. Its blank space above the text at the document's top, and the
    // view's border, lie between the two.
    const auto shiftAt = [&](double scale) { return top + scale * scrolledLines - view.minY(); };
    std::vector<double> scales;
    for (const double scale : kScales) {
        const double shift = shiftAt(scale);
        if (shift >= -kEdgeLines * height && shift <= (kTopMarginLines + kEdgeLines) * height) {
            scales.push_back(scale);
        }
        if (scrolledLines == 0) {
            break;
        }
    }
    if (scales.empty()) {
        return { std::nullopt,
            "the boxes' top lies " + std::to_string(saturatingInt(std::round(shiftAt(1)))) + "pt from the view's" };
    }

    // Where each paragraph begins in the drawn text, from the text's top: its lines a line apart,
    // and a paragraph as high as its lines and whatever its last line's box reaches below them (Qt
    // 5 lays a paragraph out as high as its last line's font, even where its lines overlap by a
    // negative leading: an empty line is drawn higher than a line of text).
    const double below = std::max(0.0, boxHeight - height);
    const auto known = firstLine.size() - 1;
    std::vector<double> drawnTop(known + 1, 0.0);
    for (std::size_t i = 0; i < known; ++i) {
        drawnTop[i + 1] = drawnTop[i] + static_cast<double>(firstLine[i + 1] - firstLine[i]) * height + below;
    }
    // The drawn place of the view's first line: the scroll position counts lines.
    const auto firstShown = saturatingInt(std::floor(scrolledLines));
    if (firstShown >= firstLine.back()) {
        return { std::nullopt, unboxed ? "no box" : "the pointer lies below the text" };
    }
    const auto topParagraph = static_cast<std::size_t>(
        std::upper_bound(firstLine.begin(), firstLine.end(), firstShown) - firstLine.begin() - 1);
    const double shownTop = drawnTop[topParagraph] + static_cast<double>(firstShown - firstLine[topParagraph]) * height;

    // The pointer's place in the drawn text, wherever the top margin puts the first line, whichever
    // of the scales that fit moves the boxes, and however far the line height's error carries the
    // lines above it; the paragraph and the line of it there, the same for every place in doubt.
    const double margin = (scrolledLines > 0 ? 0 : kTopMarginLines) * height;
    const double downward = point.y - (top + scales.front() * scrolledLines);
    const double spread = (scales.back() - scales.front()) * scrolledLines;
    const double drift = 2 * std::abs(downward) / height * pitch.error();
    const double edge = kEdgeLines * height + drift;
    struct Place
    {
        std::size_t paragraph = 0;
        std::int64_t line = 0;
        bool operator==(const Place&) const = default;
    };
    const auto placeAt = [&](double drawn) -> std::optional<Place> {
        if (!(drawn >= 0 && drawn < drawnTop[known])) { // NaN included
            return std::nullopt;
        }
        const auto i = static_cast<std::size_t>(
            std::upper_bound(drawnTop.begin(), drawnTop.end(), drawn) - drawnTop.begin() - 1);
        const auto line = saturatingInt(std::floor((drawn - drawnTop[i]) / height));
        // Below its last line, in the space its box reaches: no line of it.
        if (line >= firstLine[i + 1] - firstLine[i]) {
            return std::nullopt;
        }
        return Place { i, line };
    };
    const double drawn = shownTop + downward;
    const auto highest = placeAt(drawn - margin - spread - edge);
    const auto lowest = placeAt(drawn + edge);
    if (drawn < 0) {
        return { std::nullopt, "the pointer lies above the text" };
    }
    if (unboxed && (!highest || !lowest)) {
        return { std::nullopt, "no box" };
    }
    if (!highest || !lowest || !(*highest == *lowest)) {
        return { std::nullopt, "the pointer lies near a line's edge" };
    }
    const auto index = lowest->paragraph;
    const auto pointedLine = lowest->line;
    const auto& p = paragraphs[index];
    if (p.end == p.start) {
        return { std::nullopt, "the pointer lies on an empty line" };
    }
    const auto linesOfParagraph = firstLine[index + 1] - firstLine[index];
    const double lineTop = top + static_cast<double>(pointedLine) * height;
    const auto onOrBelow = [lineTop, height](const ScreenRect& box) { return box.minY() > lineTop - height / 2; };
    const auto onNextLine = [lineTop, height](const ScreenRect& box) { return box.minY() > lineTop + height / 2; };
    // The paragraph's first and last lines begin and end with it: no box need be asked for.
    const auto lineStart
        = pointedLine == 0 ? std::optional<std::int64_t>(p.start) : firstWhere(p.start, p.end, boxOf, onOrBelow);
    const auto lineEnd = pointedLine == linesOfParagraph - 1 ? std::optional<std::int64_t>(p.end)
                                                             : firstWhere(p.start, p.end, boxOf, onNextLine);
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

} // namespace sayloft::AXParagraphBoxes
