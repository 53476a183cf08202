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

// Whether a voice that speaks `scripts` can speak text mostly in `script`: text without letters
// and voices whose scripts are not known can.
bool fitsScripts(const std::string& script, const std::vector<std::string>& scripts)
{
    return script.empty() || scripts.empty() || contains(scripts, script);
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

void LanguageVoiceChooser::beginParagraph(std::u16string text)
{
    m_paragraph = std::move(text);
    m_paragraphDecided = false;
}

void LanguageVoiceChooser::reset()
{
    m_paragraph.clear();
    m_paragraphDecided = false;
    m_paragraphLanguage.clear();
    m_lastLanguage.clear();
}

std::string LanguageVoiceChooser::languageOf(
    std::u16string_view text, const std::vector<std::string>& chosenScripts, const std::string& carried)
{
    const std::string script = WritingScripts::dominant(text);
    const LanguageDetector::Guess guess = LanguageDetector::detect(text);
    if (guess.reliable)
        return guess.language;
    if (!fitsScripts(script, chosenScripts)) {
        // Too short to tell the language, but the letters rule the chosen voice out.
        const bool guessFits = !guess.language.empty() && contains(WritingScripts::ofLanguage(guess.language), script);
        return guessFits ? guess.language : WritingScripts::likelyLanguage(script);
    }
    // A short paragraph (or one of figures only) after one spoken in another language.
    if (!carried.empty() && (script.empty() || guess.language == carried))
        return carried;
    return {};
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
    if (!chosen || mode == OtherLanguages::ChosenVoice) {
        m_paragraphLanguage.clear();
        m_lastLanguage.clear();
    }
    if (!chosen) {
        // Nothing is known of the voice that will speak.
        return { asked, text };
    }
    const std::string chosenLanguage = LanguageTag::primary(chosen->language);
    const std::vector<std::string> chosenScripts = scriptsSpoken(chosenLanguage);
    const std::string script = WritingScripts::dominant(text);

    if (mode == OtherLanguages::MatchingVoice && (m_paragraph.empty() || !m_paragraphDecided)) {
        // Once per paragraph; an utterance outside any paragraph is one of its own.
        const std::u16string_view paragraph = m_paragraph.empty() ? std::u16string_view(text) : m_paragraph;
        const std::string language = languageOf(paragraph, chosenScripts, m_lastLanguage);
        std::optional<VoiceInfo> voice;
        if (!language.empty() && language != chosenLanguage)
            voice = voiceFor(language, voices);
        // A language without a voice of its own, in a script the chosen voice cannot speak: the
        // script's main language comes nearer than silence.
        const std::string paragraphScript = WritingScripts::dominant(paragraph);
        if (!voice && !fitsScripts(paragraphScript, chosenScripts))
            voice = voiceFor(WritingScripts::likelyLanguage(paragraphScript), voices);
        m_paragraphLanguage = voice ? LanguageTag::primary(voice->language) : std::string();
        m_lastLanguage = m_paragraphLanguage;
        m_paragraphDecided = !m_paragraph.empty();
    }

    const std::optional<VoiceInfo> paragraphVoice
        = m_paragraphLanguage.empty() ? std::nullopt : voiceFor(m_paragraphLanguage, voices);
    if (paragraphVoice) {
        const std::vector<std::string> scripts = scriptsSpoken(m_paragraphLanguage);
        if (fitsScripts(script, scripts))
            return { paragraphVoice->id, scripts.empty() ? text : WritingScripts::blankOutside(text, scripts) };
    }
    if (fitsScripts(script, chosenScripts))
        return { asked, chosenScripts.empty() ? text : WritingScripts::blankOutside(text, chosenScripts) };
    if (mode == OtherLanguages::MatchingVoice) {
        // A sentence in a script neither its paragraph's voice nor the chosen one can speak: a
        // voice of its own, for this sentence only.
        const std::string language = languageOf(text, chosenScripts, {});
        std::optional<VoiceInfo> voice = language.empty() ? std::nullopt : voiceFor(language, voices);
        if (!voice)
            voice = voiceFor(WritingScripts::likelyLanguage(script), voices);
        if (voice) {
            const std::vector<std::string> scripts = scriptsSpoken(LanguageTag::primary(voice->language));
            return { voice->id, scripts.empty() ? text : WritingScripts::blankOutside(text, scripts) };
        }
    }
    return { asked, std::u16string(text.size(), u' ') };
}

} // namespace sayloft
