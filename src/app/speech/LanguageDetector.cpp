#include "speech/LanguageDetector.h"

#include <cld2/public/encodings.h>
// The detector's header uses FILE without including its declaration.
#include <cld2/public/compact_lang_det.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cctype>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <utility>

namespace sayloft::LanguageDetector {

namespace {

// The detector still answers with a few withdrawn codes; voices carry the current ones.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRenamed = { {
    { "iw", "he" },
    { "in", "id" },
    { "ji", "yi" },
    { "jw", "jv" },
} };

// The detector's codes that name no language: "xx" with a script ("xx-Linb": text in a script
// that no language of its own is known for), its unknown ones and its joke languages (Bork,
// Pig Latin, Hacker, Elmer Fudd).
constexpr std::array<std::string_view, 8> kNoLanguage = { "xx", "xxx", "un", "ut", "zzb", "zzp", "zzh", "zze" };

int letterCount(std::u16string_view text)
{
    int letters = 0;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        if (u_isalpha(c))
            ++letters;
    }
    return letters;
}

// Valid UTF-8 whatever the input holds: a lone surrogate becomes U+FFFD, as the detector asks.
std::string toUtf8(std::u16string_view text)
{
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
        static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

std::string languageSubtag(std::string_view detectorCode)
{
    const std::string_view primary = detectorCode.substr(0, detectorCode.find('-'));
    if (primary.empty() || std::find(kNoLanguage.begin(), kNoLanguage.end(), primary) != kNoLanguage.end())
        return {};
    std::string subtag(primary);
    for (char& c : subtag)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [old, current] : kRenamed) {
        if (subtag == old)
            return std::string(current);
    }
    return subtag;
}

Guess detect(std::u16string_view text)
{
    const std::string utf8 = toUtf8(text);
    if (utf8.empty())
        return {};
    const CLD2::CLDHints hints { nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE };
    std::array<CLD2::Language, 3> languages {};
    std::array<int, 3> percents {};
    std::array<double, 3> scores {};
    int textBytes = 0;
    bool reliable = false;
    int validBytes = 0;
    const CLD2::Language found = CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.data(), static_cast<int>(utf8.size()),
        true, &hints, 0, languages.data(), percents.data(), scores.data(), nullptr, &textBytes, &reliable, &validBytes);
    if (found == CLD2::UNKNOWN_LANGUAGE || found == CLD2::TG_UNKNOWN_LANGUAGE)
        return {};
    std::string language = languageSubtag(CLD2::LanguageCode(found));
    if (language.empty())
        return {};
    return { std::move(language), reliable && letterCount(text) >= kMinimumLetters };
}

} // namespace sayloft::LanguageDetector
