/*
 * Picks voices to show from the engine's sorted list: the best natural voice of the preferred
 * language, a short featured list per engine, and display strings for a voice's engine and accent.
 * Candidates are ranked by score(), which orders by quality with robotic voices just behind their
 * quality, then by an exact language match, then by name. The preferred language comes from the
 * engine, defaulting to "en-US". Its first two letters select the candidate voices.
 */
#include "speech/VoiceCatalog.h"

#include "speech/SystemSpeechEngine.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace sayloft::VoiceCatalog {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAccents = { {
    { "en-US", "American" },
    { "en-GB", "British" },
    { "en-AU", "Australian" },
    { "en-IE", "Irish" },
    { "en-IN", "Indian" },
    { "en-ZA", "South African" },
    { "en-CA", "Canadian" },
    { "en-NZ", "New Zealand" },
    { "en-SC", "Scottish" },
} };

constexpr std::array<std::string_view, 5> kRoboticNames = { "Fred", "Junior", "Kathy", "Ralph", "Albert" };

// The first preferred language, "en-US" when none is preferred.
std::string preferredLanguage(const SystemSpeechEngine& engine)
{
    const std::vector<std::string> preferred = engine.preferredLanguages();
    return preferred.empty() ? std::string("en-US") : preferred.front();
}

// Example: "en-GB" gives "en"; a string shorter than two characters comes back whole.
std::string prefixOf(const std::string& language)
{
    return language.substr(0, 2);
}

bool isRobotic(const VoiceInfo& voice)
{
    return voice.id.find(".eloquence.") != std::string::npos
        || std::find(kRoboticNames.begin(), kRoboticNames.end(), voice.name) != kRoboticNames.end();
}

int qualityRank(const std::string& quality)
{
    if (quality == "Premium")
        return 0;
    if (quality == "Enhanced")
        return 1;
    if (quality == "Default")
        return 2;
    // Any other or empty quality ranks last.
    return 3;
}

// Smaller is better: quality (a robotic voice just below its quality), then the exact preferred
// language, then the name.
std::tuple<int, int, const std::string&> score(const VoiceInfo& voice, const std::string& language)
{
    // Example: an Enhanced robotic voice scores 3, between Enhanced (2) and Default (4). The name
    // is held by reference, so the tuple must not outlive the voice.
    return { qualityRank(voice.quality) * 2 + (isRobotic(voice) ? 1 : 0), voice.language == language ? 0 : 1,
        voice.name };
}

void sortByScore(std::vector<VoiceInfo>& voices, const std::string& language)
{
    std::stable_sort(voices.begin(), voices.end(),
        [&](const VoiceInfo& a, const VoiceInfo& b) { return score(a, language) < score(b, language); });
}

} // namespace

std::optional<VoiceInfo> bestNatural(const SystemSpeechEngine& engine)
{
    const std::string language = preferredLanguage(engine);
    const std::string prefix = prefixOf(language);
    std::vector<VoiceInfo> candidates;
    for (const VoiceInfo& voice : engine.availableVoices()) {
        if (isNatural(voice) && voice.language.starts_with(prefix))
            candidates.push_back(voice);
    }
    sortByScore(candidates, language);
    if (candidates.empty())
        return std::nullopt;
    return candidates.front();
}

bool isNatural(const VoiceInfo& voice)
{
    return voice.quality == "Premium" || voice.quality == "Enhanced";
}

bool hasNaturalVoice(const SystemSpeechEngine& engine)
{
    return bestNatural(engine).has_value();
}

std::vector<VoiceInfo> featured(const SystemSpeechEngine& engine, int limit, const std::optional<std::string>& current)
{
    const std::vector<VoiceInfo> installed = engine.availableVoices();
    const std::string language = preferredLanguage(engine);
    const std::string prefix = prefixOf(language);
    // Each engine's voices in a group of their own, in the order the engines are listed.
    std::vector<std::string> engines;
    for (const VoiceInfo& voice : installed) {
        if (std::find(engines.begin(), engines.end(), voice.engine) == engines.end())
            engines.push_back(voice.engine);
    }
    const auto size = [](const std::vector<VoiceInfo>& list) { return static_cast<int>(list.size()); };
    std::vector<VoiceInfo> result;
    for (const std::string& group : engines) {
        std::vector<VoiceInfo> candidates;
        for (const VoiceInfo& voice : installed) {
            // Robotic voices never enter a featured group, though bestNatural may still pick one.
            if (voice.engine == group && voice.language.starts_with(prefix) && !isRobotic(voice))
                candidates.push_back(voice);
        }
        sortByScore(candidates, language);

        // First pass: every natural voice, plus the best-scored ordinary voice of each language
        // not yet listed, up to the limit.
        std::vector<VoiceInfo> chosen;
        std::vector<std::string> listedLanguages;
        for (const VoiceInfo& voice : candidates) {
            if (size(chosen) >= limit)
                continue;
            const bool languageListed
                = std::find(listedLanguages.begin(), listedLanguages.end(), voice.language) != listedLanguages.end();
            if (isNatural(voice) || !languageListed) {
                chosen.push_back(voice);
                listedLanguages.push_back(voice.language);
            }
        }
        // The second pass fills the remaining places with the best-scored candidates skipped
        // above.
        for (const VoiceInfo& voice : candidates) {
            if (size(chosen) >= limit)
                break;
            if (std::find(chosen.begin(), chosen.end(), voice) == chosen.end())
                chosen.push_back(voice);
        }
        result.insert(result.end(), chosen.begin(), chosen.end());
    }

    // The current voice, if installed but not featured, is added to its engine's group.
    if (current) {
        const auto hasId = [&](const VoiceInfo& voice) { return voice.id == *current; };
        if (std::none_of(result.begin(), result.end(), hasId)) {
            const auto found = std::find_if(installed.begin(), installed.end(), hasId);
            if (found != installed.end()) {
                // In place of the last of its own engine's group, or at the end of that group.
                const auto groupEnd = std::find_if(result.rbegin(), result.rend(),
                    [&](const VoiceInfo& voice) { return voice.engine == found->engine; });
                if (groupEnd == result.rend()) {
                    // With no voice of its engine featured, it goes at the end of the list.
                    result.push_back(*found);
                } else {
                    // base() of the reverse iterator points just past that group's last voice.
                    auto at = groupEnd.base();
                    const long groupSize = std::count_if(result.begin(), result.end(),
                        [&](const VoiceInfo& voice) { return voice.engine == found->engine; });
                    // Example: with limit 3 and a group of three, the group's last voice is erased
                    // and the current voice takes its place, keeping three.
                    if (groupSize >= limit)
                        at = result.erase(std::prev(at));
                    result.insert(at, *found);
                }
            }
        }
    }
    return result;
}

std::string nameWithEngine(const VoiceInfo& voice)
{
    // Example: "Ava" of engine "X" gives "Ava (X)"; with no engine, just the name.
    return voice.engine.empty() ? voice.name : voice.name + " (" + voice.engine + ")";
}

std::string accent(std::string_view code)
{
    // Known English variants use fixed names; anything else asks ICU for the region's name in the
    // default locale.
    for (const auto& [known, name] : kAccents) {
        if (known == code)
            return std::string(name);
    }
    std::string_view region = code;
    std::size_t start = 0;
    // Takes the last non-empty part between dashes: "zh-Hant-TW" gives "TW", and a code without
    // dashes is used whole.
    while (start < code.size()) {
        std::size_t end = code.find('-', start);
        if (end == std::string_view::npos)
            end = code.size();
        if (end > start)
            region = code.substr(start, end - start);
        start = end + 1;
    }
    const std::string regionCode(region);
    icu::UnicodeString name;
    icu::Locale("", regionCode.c_str()).getDisplayCountry(icu::Locale::getDefault(), name);
    std::string text;
    name.toUTF8String(text);
    // ICU answers a region it has no name for with the code itself.
    icu::UnicodeString echoed = icu::UnicodeString::fromUTF8(regionCode);
    // In that case, or when ICU returns no text, the whole code is returned rather than just its
    // region.
    if (text.empty() || name.caseCompare(echoed, 0) == 0)
        return std::string(code);
    return text;
}

bool openVoiceDownloads()
{
    // Returns false on every call; nothing is opened.
    return false;
}

} // namespace sayloft::VoiceCatalog
