#include "speech/LanguageVoiceChooser.h"

#include "speech/LanguageDetector.h"
#include "speech/LanguageTag.h"
#include "speech/WritingScripts.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace sayloft {

namespace {

// The detector names a few languages by their family where the voices name the spoken language.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kVoiceLanguage = { {
    { "zh", "cmn" },
    { "no", "nb" },
} };

// espeak-ng's Hebrew and Japanese voices spell Latin letters one by one instead of switching to
// English rules as its other voices do.
constexpr std::array<std::string_view, 2> kSpellLatin = { "he", "ja" };

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

const VoiceInfo* findVoice(const std::vector<VoiceInfo>& voices, const std::string& id)
{
    const auto found = std::find_if(voices.begin(), voices.end(), [&](const VoiceInfo& v) { return v.id == id; });
    return found == voices.end() ? nullptr : &*found;
}

} // namespace

std::optional<VoiceInfo> LanguageVoiceChooser::voiceFor(
    const std::string& language, const std::vector<VoiceInfo>& voices)
{
    std::vector<std::string> names { language };
    for (const auto& [family, spoken] : kVoiceLanguage) {
        if (language == family)
            names.emplace_back(spoken);
    }
    for (const std::string& name : names) {
        if (const VoiceInfo* voice = mainVoiceOf(name, voices))
            return *voice;
    }
    return std::nullopt;
}

std::vector<std::string> LanguageVoiceChooser::scriptsSpoken(const std::string& language)
{
    std::vector<std::string> scripts = WritingScripts::ofLanguage(language);
    const bool spellsLatin = std::find(kSpellLatin.begin(), kSpellLatin.end(), language) != kSpellLatin.end();
    if (!scripts.empty() && !spellsLatin && !contains(scripts, "Latn"))
        scripts.emplace_back("Latn");
    return scripts;
}

LanguageVoiceChooser::Choice LanguageVoiceChooser::choose(const std::u16string& text,
    const std::optional<std::string>& asked, const std::vector<VoiceInfo>& voices, const std::string& defaultVoice,
    OtherLanguages mode)
{
    if (mode == OtherLanguages::AsGiven)
        return { asked, text };
    const VoiceInfo* chosen = asked ? findVoice(voices, *asked) : nullptr;
    if (!chosen)
        chosen = findVoice(voices, defaultVoice);
    if (!chosen) {
        // Nothing is known of the voice that will speak.
        m_lastLanguage.clear();
        return { asked, text };
    }
    const std::string chosenLanguage = LanguageTag::primary(chosen->language);
    const std::vector<std::string> chosenScripts = scriptsSpoken(chosenLanguage);
    const std::string script = WritingScripts::dominant(text);
    const bool scriptFits = script.empty() || chosenScripts.empty() || contains(chosenScripts, script);

    std::optional<VoiceInfo> other;
    if (mode == OtherLanguages::MatchingVoice) {
        const LanguageDetector::Guess guess = LanguageDetector::detect(text);
        std::string language;
        if (guess.reliable) {
            language = guess.language;
        } else if (!scriptFits) {
            // Too short to tell the language, but the letters rule the chosen voice out.
            const bool guessFits
                = !guess.language.empty() && contains(WritingScripts::ofLanguage(guess.language), script);
            language = guessFits ? guess.language : WritingScripts::likelyLanguage(script);
        } else if (!m_lastLanguage.empty() && (script.empty() || guess.language == m_lastLanguage)) {
            // A short sentence (or one of figures only) in a paragraph already spoken in another language.
            language = m_lastLanguage;
        }
        if (!language.empty() && language != chosenLanguage)
            other = voiceFor(language, voices);
        // A language without a voice of its own, in a script the chosen voice cannot speak: the
        // script's main language comes nearer than silence.
        if (!other && !scriptFits)
            other = voiceFor(WritingScripts::likelyLanguage(script), voices);
    }

    if (other) {
        const std::string language = LanguageTag::primary(other->language);
        m_lastLanguage = language;
        const std::vector<std::string> scripts = scriptsSpoken(language);
        return { other->id, scripts.empty() ? text : WritingScripts::blankOutside(text, scripts) };
    }
    m_lastLanguage.clear();
    if (!scriptFits)
        return { asked, std::u16string(text.size(), u' ') };
    return { asked, chosenScripts.empty() ? text : WritingScripts::blankOutside(text, chosenScripts) };
}

} // namespace sayloft
