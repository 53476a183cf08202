#pragma once

#include "SpeechSynthesizing.h"
#include "speech/LanguageVoiceChooser.h"
#include "speech/PreferredLanguages.h"
#include "speech/SpeechSynthesizer.h"
#include "speech/UtteranceCutter.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class AudioOutput;

// Speaks utterances with the installed system voices: the synthesizer renders each one, the audio
// output plays it, and each event reaches the delegate when its audio is heard (once the output has
// played up to the event's sample), never when it is rendered. Utterances play one after another in
// the order given, so the caller may speak ahead. The audio goes from the synthesizer's thread to the
// output as it is rendered, so that a busy main thread does not hold back the first sound; the events,
// pause and stop stay on the main thread. Also lists the installed voices for every voice picker.
// Main thread; created once by the coordinator, which keeps the synthesizer and the output.
class SystemSpeechEngine final : public QObject, public SpeechSynthesizing
{
    Q_OBJECT

public:
    using VoiceInfo = sayloft::VoiceInfo;

    // Warms up: has the synthesizer load its engine and default voice and opens the output; nothing
    // of this reaches a delegate. `synth` and `output` must outlive the engine.
    SystemSpeechEngine(SpeechSynthesizer& synth, AudioOutput& output, PreferredLanguages preferredLanguages,
        QObject* parent = nullptr);
    // Abandons the renderings still running; events still on their way are dropped.
    ~SystemSpeechEngine() override;

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    // An unknown voice speaks with the default voice; the rate is clamped to the synthesizer's scale.
    // Text in another language or script goes as otherLanguages() says.
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override;
    // The next utterances' voice is picked from the paragraph's whole text (see otherLanguages()).
    void beginParagraph(const std::u16string& text) override;
    // Takes effect at the next word (or the end of the utterance): the output pauses there.
    void pause() override;
    void resume() override;
    // Silent at once; the dropped utterances get no finish or cancel. The next utterance starts a
    // new reading for the choice of voices, outside any paragraph until one begins.
    void stopImmediately() override;

    // Whether text in another language is spoken by a voice of that language, chosen per paragraph;
    // MatchingVoice until set.
    OtherLanguages otherLanguages() const { return m_otherLanguages; }
    void setOtherLanguages(OtherLanguages mode) { m_otherLanguages = mode; }

    // The installed voices, those of the preferred language first (by its first two letters, "en"
    // when no language is preferred), then by language and name in plain string order; read anew on
    // every call. Then the voices of other engines (setOtherEngines), in their own order.
    // May wait for the synthesizer's first listing (see hasVoiceList()).
    std::vector<VoiceInfo> availableVoices() const;
    // Whether the synthesizer has listed its voices, so that availableVoices() answers at once;
    // voicesChanged follows the first listing.
    bool hasVoiceList() const;
    // The voices that other engines speak, listed after the synthesizer's by availableVoices() and
    // read on every call; their changes are announced through voicesChanged by the caller.
    void setOtherEngines(std::function<std::vector<VoiceInfo>()> voices) { m_otherEngines = std::move(voices); }
    // The user's preferred languages, as given at construction, read now.
    std::vector<std::string> preferredLanguages() const;
    // The sorting of availableVoices(), stable: voices equal in all keys keep their order.
    static std::vector<VoiceInfo> sortedVoices(
        std::vector<VoiceInfo> voices, const std::vector<std::string>& preferred);

signals:
    // The installed voices changed.
    void voicesChanged();
    // The audio output broke while utterances were waiting to be heard (the sound server ended):
    // they were all dropped without events. The next utterance opens the output afresh.
    void outputFailed();

private:
    using MarkKind = UtteranceCutter::MarkKind;
    struct Utterance
    {
        std::uint64_t serial = 0;
        std::string id;
        SpeechSynthesizer::RenderId render = 0;
    };
    struct Mark
    {
        std::uint64_t epoch = 0;
        std::uint64_t serial = 0;
        MarkKind kind = MarkKind::Start;
        Utf16Range range;
    };

    Utterance* find(std::uint64_t serial);
    // What schedules the utterance's audio and marks from the synthesizer's thread.
    std::shared_ptr<UtteranceCutter> cutterFor(std::uint64_t serial);
    void onMark(const Mark& mark);
    void ensurePlaying();
    // Forgets every utterance and silences the output; their events never come.
    void dropAll();
    void outputBroke();

    SpeechSynthesizer& m_synth;
    AudioOutput& m_output;
    PreferredLanguages m_preferredLanguages;
    SpeechSynthesizerDelegate* m_delegate = nullptr; // not owned
    std::deque<Utterance> m_utterances; // handed over and not yet finished, in order
    std::uint64_t m_lastSerial = 0;
    std::uint64_t m_epoch = 0; // changed by every stop, so that late events of dropped utterances find nothing
    bool m_playing = false; // the output's player has been told to play
    bool m_pausePending = false; // pause() waits for the next word
    bool m_paused = false;
    std::vector<Mark> m_heldMarks; // reached while paused; delivered on resume
    OtherLanguages m_otherLanguages = OtherLanguages::MatchingVoice;
    LanguageVoiceChooser m_chooser;
    std::function<std::vector<VoiceInfo>()> m_otherEngines;
};

} // namespace sayloft
