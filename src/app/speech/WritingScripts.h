#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// Writing systems of text and of languages, named by their four-letter codes ("Latn", "Hebr",
// "Cyrl"). Characters shared by every script (digits, punctuation, spaces) and marks that take the
// script of the letter before them belong to none. Stateless and safe on any thread.
namespace WritingScripts {

// The script most of the text's letters are written in; empty when it holds no letter.
std::string dominant(std::u16string_view text);

// The scripts a language (a language subtag such as "ja") is written in; empty when not known.
std::vector<std::string> ofLanguage(std::string_view language);

// The language most often written in a script ("Hebr" gives "he"); empty when not known.
std::string likelyLanguage(std::string_view script);

// The text with every character of a script outside `scripts`, and the marks that follow it,
// turned into spaces, one space per UTF-16 unit, so that every offset into it stays where it was.
std::u16string blankOutside(std::u16string_view text, const std::vector<std::string>& scripts);

} // namespace WritingScripts
} // namespace sayloft
