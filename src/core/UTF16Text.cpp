#include "UTF16Text.h"

#include "NumberConversion.h"
#include "TextBreaks.h"

#include <algorithm>

namespace sayloft::UTF16Text {

std::optional<Utf16Range> clamp(Utf16Range r, std::int64_t length)
{
    if (r.location < 0 || r.location == kNotFound || r.length < 0 || length < 0) {
        return std::nullopt;
    }
    std::int64_t end = 0;
    if (__builtin_add_overflow(r.location, r.length, &end) || end > length) {
        end = length;
    }
    const std::int64_t start = std::min(r.location, length);
    return Utf16Range { start, std::max<std::int64_t>(end - start, 0) };
}

Utf16Range shifted(Utf16Range r, std::int64_t by)
{
    if (r.isFound()) {
        r.location = saturatingAdd(r.location, by);
    }
    return r;
}

namespace {

// Start of the composed character that holds offset (0 < offset < length).
std::int64_t composedStart(std::int64_t offset, std::u16string_view text)
{
    TextBreaks breaks(BreakKind::Grapheme, text);
    if (breaks.isBoundary(offset)) {
        return offset;
    }
    const auto start = breaks.preceding(offset);
    return start == TextBreaks::kDone ? 0 : start;
}

} // namespace

std::int64_t snapDown(std::int64_t offset, std::u16string_view text)
{
    if (offset < 1) {
        return 0;
    }
    if (offset >= length(text)) {
        return length(text);
    }
    return composedStart(offset, text);
}

std::int64_t snapUp(std::int64_t offset, std::u16string_view text)
{
    if (offset < 1) {
        return 0;
    }
    if (offset >= length(text)) {
        return length(text);
    }
    TextBreaks breaks(BreakKind::Grapheme, text);
    if (breaks.isBoundary(offset)) {
        return offset;
    }
    const auto end = breaks.following(offset);
    return end == TextBreaks::kDone ? length(text) : end;
}

std::int64_t composedCount(std::u16string_view text)
{
    TextBreaks breaks(BreakKind::Grapheme, text);
    std::int64_t count = 0;
    for (auto end = breaks.following(0); !text.empty() && end != TextBreaks::kDone; end = breaks.next()) {
        ++count;
    }
    return count;
}

std::u16string_view composedPrefix(std::u16string_view text, std::int64_t count)
{
    return text.substr(0, static_cast<std::size_t>(composedPrefixLength(text, count)));
}

std::int64_t composedPrefixLength(std::u16string_view text, std::int64_t count)
{
    if (count < 1) {
        return 0;
    }
    TextBreaks breaks(BreakKind::Grapheme, text);
    std::int64_t end = breaks.first();
    for (std::int64_t taken = 0; taken < count; ++taken) {
        const auto next = breaks.next();
        if (next == TextBreaks::kDone) {
            return length(text);
        }
        end = next;
    }
    return end;
}

std::int64_t index(std::u16string_view text, std::int64_t offset)
{
    return snapDown(offset, text);
}

std::optional<std::u16string> substring(std::u16string_view text, Utf16Range r)
{
    const auto clamped = clamp(r, length(text));
    if (!clamped) {
        return std::nullopt;
    }
    const auto start = snapDown(clamped->location, text);
    const auto end = snapUp(clamped->end(), text);
    if (end < start) {
        return std::nullopt;
    }
    return std::u16string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::u16string suffix(std::u16string_view text, std::int64_t offset)
{
    return std::u16string(text.substr(static_cast<std::size_t>(index(text, offset))));
}

} // namespace sayloft::UTF16Text
