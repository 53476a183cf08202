#include "AtSpiText.h"

#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>
#include <limits>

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
    // The first offset in [lo, hi) for which `after` holds, `after` being false before some offset
    // and true from there on; hi when it never holds. Each round asks for evenly spread offsets
    // and keeps the part between the last that fails and the first that holds.
    const auto firstWhere = [&boxesOf](std::int64_t lo, std::int64_t hi,
                                const std::function<bool(const ScreenRect&)>& after) -> std::optional<std::int64_t> {
        while (lo < hi) {
            std::vector<std::int64_t> probes;
            const auto span = hi - lo;
            const auto parts = std::min<std::int64_t>(span, kProbesPerRound);
            for (std::int64_t i = 1; i <= parts; ++i) {
                const auto at = lo + (span * i) / (parts + 1);
                if (probes.empty() || at > probes.back()) {
                    probes.push_back(at);
                }
            }
            const auto boxes = boxesOf(probes);
            if (!boxes || boxes->size() != probes.size()) {
                return std::nullopt;
            }
            std::int64_t nextLo = lo;
            std::int64_t nextHi = hi;
            for (std::size_t i = 0; i < probes.size(); ++i) {
                if (after((*boxes)[i])) {
                    nextHi = probes[i];
                    break;
                }
                nextLo = probes[i] + 1;
            }
            lo = nextLo;
            hi = nextHi;
        }
        return lo;
    };
    const auto belowLine = firstWhere(0, count, [&point](const ScreenRect& box) { return box.minY() > point.y; });
    if (!belowLine) {
        return std::nullopt;
    }
    if (*belowLine == 0) {
        return 0;
    }
    const auto last = *belowLine - 1;
    const auto lastBox = boxesOf({ last });
    if (!lastBox || lastBox->size() != 1) {
        return std::nullopt;
    }
    const double lineTop = lastBox->front().minY();
    const auto lineStart = firstWhere(0, last, [lineTop](const ScreenRect& box) { return box.midY() > lineTop; });
    if (!lineStart) {
        return std::nullopt;
    }
    const auto rightOf
        = firstWhere(*lineStart, last + 1, [&point](const ScreenRect& box) { return box.minX() > point.x; });
    if (!rightOf) {
        return std::nullopt;
    }
    return std::max(*lineStart, *rightOf - 1);
}

} // namespace sayloft::AtSpiText
