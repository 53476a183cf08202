#pragma once

#include "speech/SpeechSynthesizer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// How the system voice treats text in a language other than the chosen voice's.
enum class OtherLanguages {
    AsGiven, // every utterance to the voice asked for, as it is (a voice's own sample)
    ChosenVoice, // the voice asked for; letters in a script it cannot speak are left out
    MatchingVoice, // a voice of the text's language when one is installed, else as ChosenVoice
};

// Picks the system voice for each utterance of a reading, one paragraph at a time: the language
// of the paragraph's whole text picks the voice for all of its sentences, so a short quotation in
// another language does not switch voices in mid-paragraph. Text the detector is sure of goes to a
// voice of its language, and the voice asked for keeps the text in its own language; a paragraph
// too short to be sure of keeps the voice asked for, or the language the paragraph before it
// switched to when the detector leans the same way, so a document's short headings and list items
// stay in its voice. A sentence in a script its paragraph's voice cannot speak gets a voice of its
// own that can. Letters the speaking voice cannot speak are never handed to it, since the
// synthesizer would spell them one by one ("Hebrew shin, Hebrew lamed…", many seconds a line):
// they become spaces (offsets into the text stay right), and text written entirely in a script no
// installed voice speaks is left silent. Main thread; one per engine.
class LanguageVoiceChooser
{
public:
    struct Choice
    {
        std::optional<std::string> voice; // the voice to ask the synthesizer for
        std::u16string text; // what that voice is given: as long as the text, unit for unit
    };

    // The utterances chosen for from now on are the sentences of a paragraph whose whole text is
    // `text`; empty: none is known, and each utterance is taken as a paragraph of its own.
    void beginParagraph(std::u16string text);
    // `asked` is the caller's voice (absent or not installed: `defaultVoice`); `voices` are the
    // installed ones.
    Choice choose(const std::u16string& text, const std::optional<std::string>& asked,
        const std::vector<VoiceInfo>& voices, const std::string& defaultVoice, OtherLanguages mode);
    // A new reading: nothing is carried over from the paragraphs before.
    void reset();

    // The installed voice that speaks a language (a language subtag): the one named after it
    // ("sem/he"), else the first of that language; absent when none does.
    static std::optional<VoiceInfo> voiceFor(const std::string& language, const std::vector<VoiceInfo>& voices);
    // The scripts a voice of a language speaks: its language's own, and Latin too for most voices,
    // which read Latin words with English rules; empty when not known (nothing is then left out).
    static std::vector<std::string> scriptsSpoken(const std::string& language);

private:
    // The language a text calls for: the detector's when it is sure, else one of its script when
    // the chosen voice (speaking `chosenScripts`) cannot speak that script, else `carried` when the
    // detector leans that way (or the text has no letters); empty: the chosen voice's.
    static std::string languageOf(
        std::u16string_view text, const std::vector<std::string>& chosenScripts, const std::string& carried);

    std::u16string m_paragraph; // the current paragraph's text; empty: each utterance stands alone
    bool m_paragraphDecided = false; // m_paragraphLanguage holds the current paragraph's language
    std::string m_paragraphLanguage; // empty: the chosen voice's
    std::string m_lastLanguage; // the language the last paragraph switched to; empty: it kept the voice
};

} // namespace sayloft
