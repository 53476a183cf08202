#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// What language a piece of text is written in. Stateless and safe on any thread.
namespace LanguageDetector {

// Fewer letters than this are too few to tell a language by, whatever the detector says: a
// heading, a name or a short reply reads the same in several languages.
inline constexpr int kMinimumLetters = 15;

// The detector's answer: the language as a lower-case language subtag ("fr", "he"; empty when the
// text matched none) and whether it is sure of it, which needs at least kMinimumLetters letters.
struct Guess
{
    std::string language;
    bool reliable = false;

    bool operator==(const Guess&) const = default;
};

// The language most of the text is written in; plain characters, never markup.
Guess detect(std::u16string_view text);

// The lower-case language subtag of one of the detector's own codes: its first subtag ("sr" for
// "sr-ME"), a withdrawn code as its current one ("he" for "iw"); empty for the detector's
// pseudo-languages, which name a script or a joke rather than a language ("xx-Linb", "zzb").
std::string languageSubtag(std::string_view detectorCode);

} // namespace LanguageDetector
} // namespace sayloft
