#pragma once

#include "ReadingRecords.h"
#include "UTF16Text.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sayloft {

// Where a reading starts in a text, as a UTF-16 offset, and how exactly that start is known.
struct ResolvedAnchor
{
    std::int64_t utf16Offset = 0;
    AnchorPrecision precision = AnchorPrecision::Character;

    bool operator==(const ResolvedAnchor&) const = default;
};

// Moves a pointed offset to a sensible place to start reading: the start of the pointed word, the
// start of its sentence when that word opens the sentence, or the next paragraph when the offset
// lies past the paragraph's sentences. Pure functions, safe on any thread.
namespace AnchorResolver {

// The reading start for a UTF-16 offset into text (any value; it is clamped). The precision of the
// result is never finer than sourcePrecision.
ResolvedAnchor resolve(std::u16string_view text, std::int64_t offset, AnchorPrecision sourcePrecision);

// The UTF-16 ranges of the words (not spaces or punctuation) inside the given range of text, in
// order; a word that crosses the range's edge is cut at it. Empty when the range does not lie
// within the text.
std::vector<Utf16Range> wordRanges(std::u16string_view text, Utf16Range within);

} // namespace AnchorResolver
} // namespace sayloft
