#include "speech/LanguageDetector.h"

#include "module/RuntimeModule.h"

#include <QDebug>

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

Guess detect(std::u16string_view text, RuntimeModule& module)
{
    using Detect = const char*(const char* text, int length, bool* reliable);
    auto* const detectLanguage = module.function<Detect>(kDetectFunction);
    if (!detectLanguage)
        return {};
    const std::string utf8 = toUtf8(text);
    if (utf8.empty())
        return {};
    bool reliable = false;
    std::string language = languageSubtag(detectLanguage(utf8.data(), static_cast<int>(utf8.size()), &reliable));
    if (language.empty())
        return {};
    return { std::move(language), reliable && letterCount(text) >= kMinimumLetters };
}

namespace {

// The program's detector module, loaded by the first call and kept for the program's run: one per
// process, whichever thread asks first. Nothing when it cannot be loaded, which is said once.
RuntimeModule* programModule()
{
    static RuntimeModule module(RuntimeModule::programFolder(), std::string(kModuleName));
    static RuntimeModule* const loaded = [] {
        if (module.function<void()>(kDetectFunction))
            return &module;
        qWarning().noquote() << "language detection: unavailable," << QString::fromStdString(module.error());
        return static_cast<RuntimeModule*>(nullptr);
    }();
    return loaded;
}

} // namespace

Guess detect(std::u16string_view text)
{
    RuntimeModule* module = programModule();
    return module ? detect(text, *module) : Guess {};
}

void prepare()
{
    programModule();
}

} // namespace sayloft::LanguageDetector
