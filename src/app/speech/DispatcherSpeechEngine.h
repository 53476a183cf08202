#pragma once

#include "SpeechSynthesizing.h"
#include "speech/LanguageVoiceChooser.h"
#include "speech/ServicePace.h"
#include "speech/SpeechMarkup.h"
#include "speech/SpeechService.h"
#include "speech/SpeechSynthesizer.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sayloft {

class Clock;
class Scheduler;

// Speaks utterances with the voices of the desktop's speech service (Speech Dispatcher), which plays
// them itself. Each utterance goes as SSML with a mark before each word, so the delegate hears of
// each word as it is spoken (of the whole sentence, where a module reports no marks). Pausing stops
// the service and resuming says the rest again from the next word, since the service can only pause
// at marks of its own. Every wait is bounded: an utterance that does not begin, or stops moving, and
// a service that is absent, dies or does not start in time, hand the utterances not yet spoken (the
// words already heard left out) to the failure handler, which speaks them another way. Main thread;
// created once by the coordinator beside the system engine.
class DispatcherSpeechEngine final : public QObject, public SpeechSynthesizing
{
    Q_OBJECT

public:
    using Utterances = std::vector<std::pair<std::string, std::u16string>>;
    using FailureHandler = std::function<void(Utterances, QString)>;

    // How long the service may take to start for a reading, an utterance to begin (plus this much a
    // word: Festival renders a whole sentence before its first sound, seconds for a long one on a
    // busy machine), and the speech to move on from one event to the next (plus this much a word
    // where a module gives no marks).
    static constexpr double kStartSeconds = 4.0;
    static constexpr double kBeginSeconds = 5.0;
    static constexpr double kBeginWordSeconds = 0.5;
    static constexpr double kSilenceSeconds = 4.0;
    static constexpr double kUnmarkedWordSeconds = 0.8;
    static constexpr double beginSeconds(std::size_t words)
    {
        return kBeginSeconds + kBeginWordSeconds * static_cast<double>(words);
    }

    // `service`, `scheduler` and `clock` must outlive the engine, which leaves the service alone
    // until reachOnce() or a reading asks for it.
    DispatcherSpeechEngine(SpeechService& service, Scheduler& scheduler, const Clock& clock, QObject* parent = nullptr);
    ~DispatcherSpeechEngine() override;

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    // `voiceIdentifier` names one of voices(); the paragraph's language may pick another voice of the
    // same module. Reaches the service again when it is not running.
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override;
    void beginParagraph(const std::u16string& text) override;
    // Silent within the service's stop; resume() goes on from the word after the last one heard.
    void pause() override;
    void resume() override;
    void stopImmediately() override;

    // Told when utterances are handed back, with why (a sentence for the user).
    void setOnFailure(FailureHandler handler) { m_onFailure = std::move(handler); }
    SpeechServiceState state() const { return m_service.state(); }
    // Whether a reading with this voice should come here: a voice of the service, while it is running
    // or starting, and of a module that has not stopped answering since the service (re)started.
    bool canSpeak(const std::string& voiceIdentifier) const;
    // Reaches the service again when it is absent or dead (starting it if need be), so that its
    // voices come back for a later reading.
    void reachService();
    // Reaches the service (starting it if need be) unless it was reached before in this run: for
    // the first list of voices shown or the first reading with one of its voices. Reaching it may
    // start a process of its own, which a user who never picks one of its voices does not need.
    void reachOnce();
    // The service's voices (as last listed) as voice pickers show them, grouped by engine.
    std::vector<VoiceInfo> voices() const;
    const ServicePace& pace() const { return m_pace; }

    // Voice identifiers of the service's voices: "speechd:<module>:<voice>".
    static bool isServiceVoice(std::string_view voiceIdentifier);
    static std::string voiceId(const ServiceVoice& voice);
    // The module and the voice name of an identifier; absent for another kind of voice.
    static std::optional<std::pair<std::string, std::string>> parseVoiceId(std::string_view voiceIdentifier);
    // The name users know a module's engine by ("Festival" for "festival").
    static std::string engineName(std::string_view module);

signals:
    void voicesChanged();
    void stateChanged();

private:
    struct Utterance
    {
        std::string id;
        std::u16string text; // as chosen for its voice: as long as the given text
        ServiceMessage message; // everything but the SSML
        std::string paceVoice; // the voice whose pace is measured
        std::optional<SpeechMarkup> markup; // of what was last sent
        SpeechService::MessageId sent = 0; // 0: not with the service now
        std::size_t heard = 0; // words heard so far
        bool started = false;
        bool marked = false; // the module reported a mark for it
        bool interrupted = false; // paused, so its duration says nothing of the voice's pace
        double beganAt = 0.0;
    };

    void onEvent(const ServiceEvent& event);
    void onStateChanged(SpeechServiceState state);
    void sendWaiting();
    void send(Utterance& utterance);
    // Its text with the words already heard blanked out (offsets stay as they are).
    static std::u16string rest(const Utterance& utterance);
    // The next bounded wait, for the head utterance.
    void arm();
    void fail(QString reason);
    // Stops the service's speech when any utterance is with it (the service stops all it holds).
    void cancelSent();
    void clear();

    SpeechService& m_service;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    SpeechSynthesizerDelegate* m_delegate = nullptr; // not owned
    FailureHandler m_onFailure;
    std::deque<Utterance> m_utterances;
    bool m_paused = false;
    std::uint64_t m_progress = 0; // changed by every event, so that an older bound finds it moved
    std::set<std::string> m_silentModules; // modules that stopped answering since the service started
    bool m_reached = false; // the service was asked for in this run
    LanguageVoiceChooser m_chooser;
    ServicePace m_pace;
};

} // namespace sayloft
