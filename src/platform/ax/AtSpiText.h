#pragma once

#include <cstdint>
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

} // namespace AtSpiText
} // namespace sayloft
