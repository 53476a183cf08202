/*
 * Classifies text and languages by Unicode script through ICU: it counts letters per script to
 * find the dominant one, maps a language to its scripts and a script to its likely language, and
 * blanks characters of unwanted scripts while keeping every UTF-16 offset. Common, inherited and
 * unknown scripts count as no script throughout. The functions are independent and keep no state.
 */
#include "speech/WritingScripts.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <map>

namespace sayloft::WritingScripts {

namespace {

// Digits, punctuation, spaces and combining marks get these codes, so every caller skips them when
// counting or filtering.
bool belongsToNone(UScriptCode script)
{
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

std::string shortName(UScriptCode script)
{
    // A code without a short name yields the empty string rather than a null pointer.
    const char* name = uscript_getShortName(script);
    return name ? name : "";
}

} // namespace

std::string dominant(std::u16string_view text)
{
    std::map<UScriptCode, int> letters;
    UScriptCode first = USCRIPT_INVALID_CODE;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U16_NEXT reads a whole code point, so a letter stored as a surrogate pair is counted
        // once.
        U16_NEXT(text.data(), i, length, c);
        if (!u_isalpha(c))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status) || belongsToNone(script))
            continue;
        // The map iterates in script-code order, not text order, so the first script seen is kept
        // here for ties.
        if (first == USCRIPT_INVALID_CODE)
            first = script;
        ++letters[script];
    }
    if (letters.empty())
        return {};
    // The first script met wins a tie.
    UScriptCode best = first;
    // Example: "аb" gives Cyrl 1 and Latn 1; best starts at Cyrl and the strict comparison keeps
    // it.
    for (const auto& [script, count] : letters) {
        if (count > letters[best])
            best = script;
    }
    return shortName(best);
}

std::vector<std::string> ofLanguage(std::string_view language)
{
    const std::string tag(language);
    std::array<UScriptCode, 8> codes {};
    UErrorCode status = U_ZERO_ERROR;
    // At most eight scripts fit; a language with more makes the call fail, and the result is
    // empty.
    const int32_t count = uscript_getCode(tag.c_str(), codes.data(), static_cast<int32_t>(codes.size()), &status);
    std::vector<std::string> scripts;
    if (U_FAILURE(status) || tag.empty())
        return scripts;
    for (int32_t i = 0; i < count; ++i)
        scripts.push_back(shortName(codes[static_cast<std::size_t>(i)]));
    return scripts;
}

std::string likelyLanguage(std::string_view script)
{
    if (script.empty())
        return {};
    // Example: "Hebr" becomes "und_Hebr", which likely subtags expand to a full tag whose language
    // part is "he".
    const std::string tag = "und_" + std::string(script);
    std::array<char, ULOC_FULLNAME_CAPACITY> full {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(tag.c_str(), full.data(), static_cast<int32_t>(full.size()), &status);
    std::array<char, ULOC_LANG_CAPACITY> language {};
    // This call sees the status of the previous one, so a failure there carries through to the
    // check below.
    uloc_getLanguage(full.data(), language.data(), static_cast<int32_t>(language.size()), &status);
    // ICU leaves the language as "und" when it has no likely language for the script.
    if (U_FAILURE(status) || std::string_view(language.data()) == "und")
        return {};
    return language.data();
}

std::u16string blankOutside(std::u16string_view text, const std::vector<std::string>& scripts)
{
    std::u16string out(text);
    bool blanking = false; // the last character that had a script was blanked
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        bool blank = false;
        // A mark follows the verdict on the last character that had a script, and common
        // characters never change that verdict. Example with scripts {"Cyrl"} and text "á б": 'a'
        // is blanked, its combining accent too, the space and 'б' stay.
        if (script == USCRIPT_INHERITED) {
            blank = blanking;
        } else if (!U_FAILURE(status) && !belongsToNone(script)) {
            // uscript_hasScript also checks a character's script extensions, so a character shared
            // by several scripts stays when any listed script is one of them. Names that ICU
            // cannot resolve match nothing. An empty `scripts` blanks every character that has a
            // script.
            blank = std::none_of(scripts.begin(), scripts.end(), [&](const std::string& name) {
                const int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str());
                return code != UCHAR_INVALID_CODE && uscript_hasScript(c, static_cast<UScriptCode>(code));
            });
            blanking = blank;
        }
        if (blank)
            std::fill(out.begin() + start, out.begin() + i, u' ');
    }
    return out;
}

} // namespace sayloft::WritingScripts
