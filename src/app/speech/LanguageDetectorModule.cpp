// The language-detection module: the Compact Language Detector, loaded by the program the first
// time it tells the language of a text (LanguageDetector::detect).
// The detector's header uses FILE without including its declaration.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <array>

// The detector's code for the language most of the valid UTF-8 `text` is written in ("un" when it
// matched none; a static string) and, in `reliable`, whether it is sure of it.
extern "C" __attribute__((visibility("default"))) const char* sayloftDetectLanguage(
    const char* text, int length, bool* reliable)
{
    const CLD2::CLDHints hints { nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE };
    std::array<CLD2::Language, 3> languages {};
    std::array<int, 3> percents {};
    std::array<double, 3> scores {};
    int textBytes = 0;
    int validBytes = 0;
    *reliable = false;
    const CLD2::Language found = CLD2::ExtDetectLanguageSummaryCheckUTF8(text, length, true, &hints, 0,
        languages.data(), percents.data(), scores.data(), nullptr, &textBytes, reliable, &validBytes);
    if (found == CLD2::TG_UNKNOWN_LANGUAGE)
        return "un";
    return CLD2::LanguageCode(found);
}
