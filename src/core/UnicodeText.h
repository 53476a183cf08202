#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sayloft {

// The character tests and small text operations every text rule of the reading core relies on,
// answered from the Unicode Character Database (ICU). Pure functions, safe on any thread.
namespace Unicode {

// The code point starting at UTF-16 offset i (a lone surrogate is returned as itself) and its length in units.
char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t* units = nullptr);
// The code point ending just before UTF-16 offset i.
char32_t codePointBefore(std::u16string_view text, std::size_t i, std::size_t* units = nullptr);

bool isLetter(char32_t c); // Alphabetic property
bool isNumber(char32_t c); // any numeric type: Nd, Nl, No
bool isWhitespace(char32_t c); // White_Space property
bool isNewline(char32_t c); // LF, VT, FF, CR, NEL, LS, PS
bool isLowercase(char32_t c); // Lowercase property
bool isUppercase(char32_t c); // Uppercase property
bool isSpaceOrTab(char32_t c); // the "spaces and tabs" set: general category Zs plus tab
bool isLetterOrNumber(char32_t c);
// General category L (letters) or N (numbers): what the regular-expression classes \p{L} and \p{N}
// match. Narrower than isLetterOrNumber, which also takes alphabetic marks and symbols.
bool isLetterOrNumberCategory(char32_t c);

// Whether any code point of the text passes the test.
template <typename Test> bool containsAny(std::u16string_view text, Test test)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        if (test(codePointAt(text, i, &units))) {
            return true;
        }
        i += units;
    }
    return false;
}

// Trimming: "spaces and tabs" (Zs plus tab) and "white space and newlines" (White_Space).
std::u16string_view trimSpacesAndTabs(std::u16string_view text);
std::u16string_view trimWhitespaceAndNewlines(std::u16string_view text);
// Number of UTF-16 units the White_Space trim removes from the front.
std::size_t leadingWhitespaceLength(std::u16string_view text);

// Canonical composition (NFC), and comparison of texts by canonical equivalence.
std::u16string toNFC(std::u16string_view text);
bool isCanonicallyEqual(std::u16string_view a, std::u16string_view b);

// Full Unicode case mapping, locale-independent.
std::u16string toLower(std::u16string_view text);
std::u16string toUpper(std::u16string_view text);
// Full Unicode case folding ("Straße" and "STRASSE" both fold to "strasse"): the form in which
// case-insensitive comparisons agree.
std::u16string foldCase(std::u16string_view text);

// The conversion edges: invalid input is replaced with U+FFFD, never rejected.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace Unicode
} // namespace sayloft
