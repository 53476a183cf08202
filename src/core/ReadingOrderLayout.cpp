#include "ReadingOrderLayout.h"

#include "TextBreaks.h"
#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>
#include <map>

namespace sayloft {

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 1.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

namespace ReadingOrderEngine {

double Block::lineHeight() const
{
    std::vector<double> heights;
    heights.reserve(lines.size());
    for (const Line& line : lines) {
        heights.push_back(line.rect.height());
    }
    return median(std::move(heights));
}

ScreenRect unitedRect(const std::vector<Line>& lines)
{
    if (lines.empty()) {
        return {};
    }
    ScreenRect rect = lines.front().rect;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        rect = rect.united(lines[i].rect);
    }
    return rect;
}

std::int64_t perceivedLength(std::u16string_view text)
{
    // Printable ASCII never combines, so each unit is one character; only other text needs ICU.
    if (std::all_of(text.begin(), text.end(), [](char16_t u) { return u >= 0x20 && u < 0x7F; })) {
        return UTF16Text::length(text);
    }
    TextBreaks breaks(BreakKind::Grapheme, text);
    std::int64_t count = 0;
    if (breaks.first() == TextBreaks::kDone) {
        return 0;
    }
    while (breaks.next() != TextBreaks::kDone) {
        ++count;
    }
    return count;
}

std::vector<Line> dedupe(std::vector<Line> lines)
{
    std::vector<Line> kept;
    kept.reserve(lines.size());
    // Kept lines by top edge: only boxes that overlap vertically can have an intersection over
    // union above 0.5, so each line is compared with the kept lines in its vertical band only.
    std::multimap<double, std::size_t> byTop;
    double tallest = 0;
    for (Line& line : lines) {
        bool duplicate = false;
        const auto end = byTop.lower_bound(line.rect.maxY());
        for (auto it = byTop.lower_bound(line.rect.minY() - tallest); it != end && !duplicate; ++it) {
            const Line& other = kept[it->second];
            duplicate = other.rect.intersectionOverUnion(line.rect) > 0.5
                && Unicode::isCanonicallyEqual(other.text, line.text);
        }
        if (duplicate) {
            continue;
        }
        tallest = std::max(tallest, line.rect.height());
        byTop.emplace(line.rect.minY(), kept.size());
        kept.push_back(std::move(line));
    }
    return kept;
}

namespace {

// Whether a word range lies inside the text, so that its end can be computed without overflow.
bool isWithin(Utf16Range range, std::u16string_view text)
{
    const std::int64_t length = UTF16Text::length(text);
    return range.location >= 0 && range.location <= length && range.length >= 0 && range.length <= length;
}

} // namespace

std::vector<Line> splitAtGutters(const Line& line)
{
    if (line.words.size() < 2) {
        return { line };
    }
    const double threshold = 1.5 * std::max(line.rect.height(), 1.0);
    std::vector<std::vector<const OCRWord*>> groups { { &line.words.front() } };
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const OCRWord& word = line.words[i];
        if (word.rect.minX() - groups.back().back()->rect.maxX() > threshold) {
            groups.push_back({});
        }
        groups.back().push_back(&word);
    }
    if (groups.size() < 2) {
        return { line };
    }
    std::vector<Line> pieces;
    for (const auto& group : groups) {
        const Utf16Range first = group.front()->utf16Range;
        const Utf16Range last = group.back()->utf16Range;
        if (!isWithin(first, line.text) || !isWithin(last, line.text)) {
            continue;
        }
        const std::int64_t start = first.location;
        auto text = UTF16Text::substring(line.text, { start, last.end() - start });
        if (!text || text->empty()) {
            continue;
        }
        Line piece { std::move(*text), {}, line.confidence, {} };
        ScreenRect wordsRect = group.front()->rect;
        for (const OCRWord* word : group) {
            wordsRect = wordsRect.united(word->rect);
            piece.words.push_back({ word->text, word->rect, UTF16Text::shifted(word->utf16Range, -start) });
        }
        piece.rect = ScreenRect(wordsRect.minX(), line.rect.minY(), wordsRect.width(), line.rect.height());
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

namespace {

bool isSameRowFragment(const ScreenRect& a, const ScreenRect& b)
{
    const double h = std::min(a.height(), b.height());
    const double overlap = a.verticalOverlap(b);
    const double ratio = std::max(a.height(), b.height()) / std::max(h, 1.0);
    const double gap = b.minX() - a.maxX();
    return overlap > 0.6 * h && ratio < 1.4 && gap >= -0.2 * h && gap < 0.6 * h;
}

void mergeInto(Line& a, Line&& b)
{
    const std::int64_t shift = UTF16Text::length(a.text) + 1;
    a.text += u' ';
    a.text += b.text;
    a.words.reserve(a.words.size() + b.words.size());
    for (OCRWord& word : b.words) {
        word.utf16Range = UTF16Text::shifted(word.utf16Range, shift);
        a.words.push_back(std::move(word));
    }
    a.rect = a.rect.united(b.rect);
    a.confidence = std::min(a.confidence, b.confidence);
}

} // namespace

std::vector<Line> mergeSameRowFragments(std::vector<Line> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.rect.minY() != b.rect.minY()) {
            return a.rect.minY() < b.rect.minY();
        }
        return a.rect.minX() < b.rect.minX();
    });
    std::vector<bool> merged(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (merged[i]) {
            continue;
        }
        Line& a = lines[i];
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            // Sorted by top edge and a keeps its top edge while it grows: once a line starts at or
            // below a's bottom, neither it nor any later line can overlap a vertically.
            if (lines[j].rect.minY() >= a.rect.maxY()) {
                break;
            }
            if (!merged[j] && isSameRowFragment(a.rect, lines[j].rect)) {
                mergeInto(a, std::move(lines[j]));
                merged[j] = true;
            }
        }
    }
    std::vector<Line> result;
    result.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!merged[i]) {
            result.push_back(std::move(lines[i]));
        }
    }
    return result;
}

} // namespace ReadingOrderEngine
} // namespace sayloft
