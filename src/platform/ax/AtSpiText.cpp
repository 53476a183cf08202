#include "AtSpiText.h"

#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>
#include <limits>
#include <map>

namespace sayloft::AtSpiText {

std::int64_t toUtf16(std::u16string_view text, std::int64_t offset, AtSpiOffsetUnit unit)
{
    const auto size = static_cast<std::int64_t>(text.size());
    if (offset <= 0) {
        return 0;
    }
    if (unit == AtSpiOffsetUnit::Utf16) {
        return std::min(offset, size);
    }
    std::int64_t index = 0;
    for (std::int64_t n = 0; n < offset && index < size; ++n) {
        index += UTF16Text::codePointLength(text, index);
    }
    return index;
}

std::int64_t fromUtf16(std::u16string_view text, std::int64_t index, AtSpiOffsetUnit unit)
{
    const auto size = static_cast<std::int64_t>(text.size());
    index = std::clamp<std::int64_t>(index, 0, size);
    if (unit == AtSpiOffsetUnit::Utf16) {
        return index;
    }
    std::int64_t count = 0;
    std::int64_t i = 0;
    while (i < index) {
        const bool pair = UTF16Text::codePointLength(text, i) == 2;
        if (pair && i + 1 == index) {
            break; // inside the pair: the character starts at i
        }
        i += pair ? 2 : 1;
        ++count;
    }
    return count;
}

std::int64_t length(std::u16string_view text, AtSpiOffsetUnit unit)
{
    return fromUtf16(text, static_cast<std::int64_t>(text.size()), unit);
}

std::vector<AtSpiTextPiece> pieces(std::u16string_view text)
{
    std::vector<AtSpiTextPiece> out;
    const auto addRun = [&](std::size_t start, std::size_t end) {
        if (!Unicode::trimWhitespaceAndNewlines(text.substr(start, end - start)).empty()) {
            out.push_back({ false, static_cast<std::int64_t>(start), static_cast<std::int64_t>(end), -1 });
        }
    };
    std::size_t runStart = 0;
    int embeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kEmbeddedObject) {
            addRun(runStart, i);
            out.push_back({ true, static_cast<std::int64_t>(i), static_cast<std::int64_t>(i + 1), embeds++ });
            runStart = i + 1;
        }
    }
    addRun(runStart, text.size());
    return out;
}

int embedCount(std::u16string_view text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), kEmbeddedObject));
}

bool childrenHoldInlineText(std::u16string_view text, int children, int textChildren)
{
    return textChildren > 0 && embedCount(text) == children - textChildren;
}

std::optional<std::int64_t> offsetAtPoint(std::int64_t count, ScreenPoint point, const BoxesOf& boxesOf)
{
    // Within the protocol's range the probes below neither overflow nor leave an int.
    if (count <= 0 || count > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    // A toolkit may give a line break an empty box on the line after it (Evince: at its own line's
    // bottom right corner, below the next line's top): such a box answers as the character before
    // it, so that the boxes still run in the text's order.
    const auto isEmpty = [](const ScreenRect& box) { return !(box.width() > 0) && !(box.height() > 0); };
    const BoxesOf inOrder = [&boxesOf, &isEmpty](
                                const std::vector<std::int64_t>& offsets) -> std::optional<std::vector<ScreenRect>> {
        auto boxes = boxesOf(offsets);
        if (!boxes || boxes->size() != offsets.size()) {
            return std::nullopt;
        }
        for (std::int64_t back = 1; back <= kEmptyBoxesPassed; ++back) {
            std::vector<std::int64_t> earlier;
            std::vector<std::size_t> at;
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                if (isEmpty((*boxes)[i]) && offsets[i] >= back) {
                    earlier.push_back(offsets[i] - back);
                    at.push_back(i);
                }
            }
            if (earlier.empty()) {
                break;
            }
            const auto before = boxesOf(earlier);
            if (!before || before->size() != earlier.size()) {
                return std::nullopt;
            }
            for (std::size_t k = 0; k < at.size(); ++k) {
                if (!isEmpty((*before)[k])) {
                    (*boxes)[at[k]] = (*before)[k];
                }
            }
        }
        return boxes;
    };
    // Every box asked for, kept for the later searches: each box is one call to the toolkit.
    std::map<std::int64_t, ScreenRect> known;
    // The first offset in [lo, hi) for which `after` holds, `after` being false before some offset
    // and true from there on; hi when it never holds. The boxes already known narrow the range;
    // then each round asks for evenly spread offsets and keeps the part between the last that
    // fails and the first that holds.
    const auto firstWhere = [&inOrder, &known](std::int64_t lo, std::int64_t hi,
                                const std::function<bool(const ScreenRect&)>& after) -> std::optional<std::int64_t> {
        for (;;) {
            for (auto it = known.lower_bound(lo); it != known.end() && it->first < hi; ++it) {
                if (after(it->second)) {
                    hi = it->first;
                    break;
                }
                lo = it->first + 1;
            }
            if (lo >= hi) {
                return lo;
            }
            std::vector<std::int64_t> probes;
            const auto span = hi - lo;
            const auto parts = std::min<std::int64_t>(span, kProbesPerRound);
            for (std::int64_t i = 1; i <= parts; ++i) {
                const auto at = lo + (span * i) / (parts + 1);
                if (probes.empty() || at > probes.back()) {
                    probes.push_back(at);
                }
            }
            const auto boxes = inOrder(probes);
            if (!boxes) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < probes.size(); ++i) {
                known.emplace(probes[i], (*boxes)[i]);
            }
        }
    };
    const auto belowLine = firstWhere(0, count, [&point](const ScreenRect& box) { return box.minY() > point.y; });
    if (!belowLine) {
        return std::nullopt;
    }
    if (*belowLine == 0) {
        return 0;
    }
    // The last character that begins at or above the point is known: the search ended on it.
    const auto last = *belowLine - 1;
    const double lineTop = known.at(last).minY();
    // A box without height counts by its top alone.
    const auto onLine = [lineTop](const ScreenRect& box) { return box.midY() > lineTop || box.minY() >= lineTop; };
    // One search over the earlier lines and this one: the first character of this line that begins
    // right of the point.
    const auto rightOf = firstWhere(
        0, last + 1, [&point, &onLine](const ScreenRect& box) { return onLine(box) && box.minX() > point.x; });
    if (!rightOf) {
        return std::nullopt;
    }
    // The character before it is known (the search ended on it): when it lies on an earlier line,
    // the point is left of this line and its first character is the one.
    if (*rightOf == 0 || !onLine(known.at(*rightOf - 1))) {
        return *rightOf;
    }
    return *rightOf - 1;
}

} // namespace sayloft::AtSpiText
