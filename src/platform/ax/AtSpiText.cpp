#include "AtSpiText.h"

#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>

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

} // namespace sayloft::AtSpiText
