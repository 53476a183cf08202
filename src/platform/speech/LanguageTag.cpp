/*
 * Case and separator handling for subtags split at "-" or "_": canonical rewrites and rejoins each
 * subtag with hyphens, while primary and same cut or compare the tag without splitting it. Every
 * char passes through unsigned char before <cctype>, so bytes above 0x7F stay defined.
 */
#include "speech/LanguageTag.h"

#include <cctype>

namespace sayloft::LanguageTag {

namespace {

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isLetters(std::string_view text)
{
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

std::string canonical(std::string_view tag)
{
    std::string out;
    out.reserve(tag.size());
    std::size_t index = 0; // which subtag
    bool extension = false; // past a singleton such as "x": everything lower case
    std::size_t start = 0;
    // `<=` lets the final subtag be processed too: an empty tag yields one empty subtag and an
    // empty result, and "en-" keeps its empty last subtag, giving "en-".
    while (start <= tag.size()) {
        std::size_t end = tag.find_first_of("-_", start);
        if (end == std::string_view::npos)
            end = tag.size();
        const std::string_view subtag = tag.substr(start, end - start);
        if (index > 0)
            out.push_back('-');
        // Once a one-letter subtag after the first has been seen, it stays set: in "en-x-us", "us"
        // stays lower case.
        extension = extension || (index > 0 && subtag.size() == 1);
        for (std::size_t i = 0; i < subtag.size(); ++i) {
            const bool region = index > 0 && !extension && subtag.size() == 2 && isLetters(subtag);
            const bool script = index > 0 && !extension && subtag.size() == 4 && isLetters(subtag);
            // A region is upper-cased whole, a script only at its first letter: "latn" becomes
            // "Latn".
            out.push_back(region || (script && i == 0) ? upper(subtag[i]) : lower(subtag[i]));
        }
        ++index;
        start = end + 1;
    }
    return out;
}

std::string primary(std::string_view tag)
{
    // With no separator, npos takes the whole tag.
    const std::size_t end = tag.find_first_of("-_");
    std::string out(tag.substr(0, end));
    for (char& c : out)
        c = lower(c);
    return out;
}

bool same(std::string_view a, std::string_view b)
{
    // Compared unit by unit after folding case and "_" to "-", so "en_us" matches "EN-US" but
    // nothing else is normalised.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '_' ? '-' : lower(a[i]);
        const char y = b[i] == '_' ? '-' : lower(b[i]);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace sayloft::LanguageTag
