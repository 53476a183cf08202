#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// Finds where a short run of words from one source (recognised screen text) stands in a longer
// text from another (accessible text), comparing words without case and without anything that is
// not a letter, mark or digit. Pure functions, safe on any thread.
namespace TextAlignment {

// A normalised word and the UTF-16 offset where it starts in its text.
struct Token
{
    std::u16string word;
    std::int64_t offset = 0;

    bool operator==(const Token&) const = default;
};

// Lower-cased (full case mapping), letters, marks and numbers only, in canonical composition so
// that a decomposed and a precomposed spelling of one word compare equal. "Don't," gives "dont".
std::u16string normalize(std::u16string_view word);

// The words of the text on Unicode word boundaries, normalised; words that normalise to nothing
// are left out. Offsets are UTF-16 locations in the text.
std::vector<Token> tokenize(std::u16string_view text);

// The UTF-16 offset in text of the one place where the run's words occur in a row. Near the end of
// the text a prefix of the run that reaches the last word is enough when it holds at least
// minimumWords words (clamped to 1 ... the run's usable length). Nothing when the run or the text
// has no usable words, or when no place or more than one place matches.
std::optional<std::int64_t> offset(const std::vector<std::u16string>& run, std::u16string_view text, int minimumWords);

// The UTF-16 offsets in text of every place where the run's words follow each other, compared as
// offset() compares them; in order. Empty when the run has no usable words.
std::vector<std::int64_t> places(const std::vector<std::u16string>& run, std::u16string_view text);

} // namespace TextAlignment
} // namespace sayloft
