#pragma once

#include "UTF16Text.h"

#include <string_view>
#include <vector>

namespace sayloft {

// Where the sentences of a text begin and end: the ICU sentence rules, then rules on top of them
// for what they cut or join wrongly. Stateless and safe on any thread; offsets are UTF-16 code units.
namespace SentenceBoundaries {

// The bullet characters that open list items; spoken text drops them.
inline constexpr std::u16string_view kBullets = u"\u2022\u25AA\u25E6\u25CF\u2023\u2219";

// The sentences of a text as ranges in text order, covering the whole text: each range holds its
// sentence's trailing spaces and line break, as the ICU sentence rules give them.
// A sentence that ends in an abbreviation or an initial ("Dr.", "e.g.", "J.") or an opening
// bracket ("boils.[1] It"), or is only an item's marker ("1.", "#1.2.3.", "ii."), runs on into the
// next one; but one that ends in an abbreviation that closes sentences or a letter after a word in
// lower case ("and Co.", "the U.S.", "etc.", "you and I.") ends there before a word that opens
// sentences ("The", "How", "Did"), and "no." ends one unless a number follows ("No. 5").
// Where the ICU rules are weak, more rules apply, never across a line break: a sentence ending in
// a list marker ("Steps: 1.)", "Steps: 1.", "\u2022 9.") runs on, and so does one ending in "!" or
// "?" before a lower-case word or a company form ("Yahoo! in 2004", "Yahoo! Inc.") or in three
// full stops before a number ("1 . . . 2 . . . 3"); an item marker after a sentence's end starts a
// sentence ("a) red. b) blue.", "a. Red. b. Blue."); a citation after a closing quote stays with
// the quotation ("\u201CStop.\u201D [1] Then"). Numbers with inner full stops ("v2.0.1") are never cut.
std::vector<Utf16Range> ranges(std::u16string_view text);

// Whether the text's first user-perceived character is lower case: one scalar with the Lowercase
// property, or a character that lower-casing leaves as it is and upper-casing changes (a letter
// with combining marks). What tells a line or a sentence that carries on the one before.
bool startsWithLowercase(std::u16string_view text);

} // namespace SentenceBoundaries
} // namespace sayloft
