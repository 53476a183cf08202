#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// A range whose location is kNotFound means "no range".
inline constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

// A location and length in UTF-16 code units.
struct Utf16Range
{
    std::int64_t location = kNotFound;
    std::int64_t length = 0;

    bool isFound() const { return location != kNotFound; }
    std::int64_t end() const { return location + length; }
    bool contains(std::int64_t offset) const { return offset >= location && offset < end(); }
    bool operator==(const Utf16Range&) const = default;
};

// Clamping, snapping to composed-character boundaries and slicing by UTF-16 offsets. They never
// fail on bad input: they clamp, or return nothing where no sensible result exists. A composed
// character is an extended grapheme cluster (a surrogate pair, a letter with its combining marks,
// an emoji sequence), so no user-perceived character is ever cut.
namespace UTF16Text {

// r limited to a text of `length` units; nothing for a negative or not-found location, a negative length or L.
std::optional<Utf16Range> clamp(Utf16Range r, std::int64_t length);

// The range moved by `by` units. The no-range marker stays as it is, and a location that would pass
// an end of int64 stays at that end (at the top, that is the marker itself).
Utf16Range shifted(Utf16Range r, std::int64_t by);

// The offset moved back to the start of its composed character (0 below 1, the length at or past the end).
std::int64_t snapDown(std::int64_t offset, std::u16string_view text);
// The offset moved forward to the end of its composed character unless it already is a boundary.
std::int64_t snapUp(std::int64_t offset, std::u16string_view text);
// The text position (a UTF-16 index) for an offset: snapped down.
std::int64_t index(std::u16string_view text, std::int64_t offset);
// The text of a range widened outward to composed-character boundaries; nothing when it cannot be clamped.
std::optional<std::u16string> substring(std::u16string_view text, Utf16Range r);
// The text from index(text, offset) to the end.
std::u16string suffix(std::u16string_view text, std::int64_t offset);

// The number of composed characters (user-perceived characters) in the text.
std::int64_t composedCount(std::u16string_view text);
// The UTF-16 length of the text's first `count` composed characters: the whole length when the text
// has no more than `count` of them, 0 for a count below 1.
std::int64_t composedPrefixLength(std::u16string_view text, std::int64_t count);
// The text's first `count` composed characters (a view into `text`).
std::u16string_view composedPrefix(std::u16string_view text, std::int64_t count);

// Whether a unit is the first (lead) or the second (trail) half of a surrogate pair.
constexpr bool isLeadSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isTrailSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The units of the code point at `index`: 2 where a surrogate pair starts there, else 1 (also
// for a lone surrogate and outside the text).
inline std::int64_t codePointLength(std::u16string_view text, std::int64_t index)
{
    const auto i = static_cast<std::size_t>(index);
    return index >= 0 && i + 1 < text.size() && isLeadSurrogate(text[i]) && isTrailSurrogate(text[i + 1]) ? 2 : 1;
}

// Length of a text in UTF-16 units, as a signed offset.
inline std::int64_t length(std::u16string_view text)
{
    return static_cast<std::int64_t>(text.size());
}

} // namespace UTF16Text
} // namespace sayloft
