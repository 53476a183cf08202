#pragma once

#include "Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// How an application counts text offsets on the accessibility bus. The protocol counts characters
// (code points); Qt's bridge counts UTF-16 units instead.
enum class AtSpiOffsetUnit { CodePoint, Utf16 };

// Offset conversions between an application's unit and our UTF-16 units, and the split of a
// browser's hypertext into runs. Pure functions over text that starts at the application's
// offset 0; any thread.
namespace AtSpiText {

// The UTF-16 index of an application offset; held to the text's length, 0 below 0.
std::int64_t toUtf16(std::u16string_view text, std::int64_t offset, AtSpiOffsetUnit unit);
// The application offset of a UTF-16 index; an index inside a surrogate pair counts as its
// character's start. Held to the text's length, 0 below 0.
std::int64_t fromUtf16(std::u16string_view text, std::int64_t index, AtSpiOffsetUnit unit);
// The length of a text in the application's unit.
std::int64_t length(std::u16string_view text, AtSpiOffsetUnit unit);

// The character that stands for an embedded object (a link, an inline element) in hypertext.
inline constexpr char16_t kEmbeddedObject = u'\uFFFC';

// One piece of hypertext: either a run of text between embedded objects ([start, end) in UTF-16
// units), or the embedded object with this index among the text's embedded-object characters.
struct AtSpiTextPiece
{
    bool isEmbed = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    int embedIndex = -1;
    bool operator==(const AtSpiTextPiece&) const = default;
};

// The pieces of a text in order. Runs of only white space are left out: they separate inline
// elements, and the reader joins neighbouring runs with a blank anyway.
std::vector<AtSpiTextPiece> pieces(std::u16string_view text);
// How many embedded-object characters the text holds.
int embedCount(std::u16string_view text);
// Whether an object's children already hold its inline text as text objects of their own, as
// Chromium lists them: its embedded-object characters then stand for exactly the children that
// are not texts. Runs made from its text would read that text twice.
bool childrenHoldInlineText(std::u16string_view text, int children, int textChildren);

// The character at a point, found from the characters' boxes alone, for a toolkit that does not
// answer the question itself: searches for the line that holds the point (the last character
// whose box begins at or above it), then for the last character on it that begins at or left of
// the point. Left-to-right text whose boxes follow the text's order is assumed. Each search asks
// `boxesOf` for up to kProbesPerRound boxes at once, so that a toolkit answers them together, and
// never for a box it already has: about log(count) / log(kProbesPerRound + 1) rounds for the line
// and one or two on it. `boxesOf`
// gives the boxes of the characters at the offsets (0 <= offset < count) in the point's
// coordinates, in order, or nothing to give up (the caller's time is up, the toolkit failed). A
// point above the text gives 0, one below it a character of the last line. Nothing for a count
// outside the protocol's character offsets (1 to 2^31 - 1), without asking for a box.
inline constexpr int kProbesPerRound = 15;
// An empty box (no width, no height) answers as the nearest character before it with a box, within
// this many characters.
inline constexpr std::int64_t kEmptyBoxesPassed = 3;
using BoxesOf = std::function<std::optional<std::vector<ScreenRect>>(const std::vector<std::int64_t>& offsets)>;
std::optional<std::int64_t> offsetAtPoint(std::int64_t count, ScreenPoint point, const BoxesOf& boxesOf);

} // namespace AtSpiText
} // namespace sayloft
