#pragma once

#include "SpeechSynthesizing.h"
#include "speech/ElevenLabsConfig.h"
#include "speech/PrefetchCache.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QUrl;

namespace sayloft {

class AudioOutput;
class Clock;
class ElevenLabsStreaming;
class Logger;
class PreviewPlayer;
class Scheduler;
class StreamedAudio;

// Speaks utterances with an online ElevenLabs voice: each utterance's audio streams in (or was
// prefetched) and plays through the audio output, one utterance after another, with the part of
// the pace above the service's speed limit applied as tempo. The online voice gives no word timing,
// so the spoken position is estimated from the played time every 0.25 s. An utterance whose stream
// fails before any of its audio played is handed back, with everything queued behind it, through
// the failure handler. Reports start, position and finish; never cancel. Also plays voice previews,
// and closes the output 30 s after speech ends. Main thread; created once by the coordinator.
class ElevenLabsSpeechEngine final : public QObject, public SpeechSynthesizing
{
    Q_OBJECT

public:
    using Route = ElevenLabsRoute;
    using Config = ElevenLabsConfig;
    // Utterances handed back: (id, text) pairs in the order they were given.
    using Utterances = std::vector<std::pair<std::string, std::u16string>>;
    using ConfigProvider = std::function<std::optional<Config>()>;
    using FailureHandler = std::function<void(Utterances, std::exception_ptr)>;

    static constexpr double kProgressInterval = 0.25;
    static constexpr double kIdleStopDelay = 30.0;
    // The guess of UTF-16 units spoken per second while the length of the audio is unknown.
    static constexpr double kUnitsPerSecond = 14.0;

    // Every dependency must outlive the engine. The output is this engine's own; it is opened when
    // speech comes and closed when idle.
    ElevenLabsSpeechEngine(ElevenLabsStreaming& client, AudioOutput& output, PreviewPlayer& previews,
        Scheduler& scheduler, const Clock& clock, Logger& logger, QObject* parent = nullptr);
    // Cancels the streams of the utterances it holds.
    ~ElevenLabsSpeechEngine() override;

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    // The voice and rate are ignored: the voice and pace come from the configuration.
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override;
    void pause() override;
    void resume() override;
    // Silent at once; the dropped utterances get no event. The prefetch cache is kept.
    void stopImmediately() override;

    // The route, voice, model and pace; asked anew by every speak() and prefetch(). Without one,
    // speak() hands the utterance straight back with the invalid-key error.
    void setConfig(ConfigProvider config) { m_config = std::move(config); }
    // Receives the utterances that cannot be spoken online, and why.
    void setOnFailure(FailureHandler onFailure) { m_onFailure = std::move(onFailure); }

    // Cancels a pending idle stop and opens the output, so that the first audio plays at once.
    void ensureEngineRunning();
    // Starts the streams of texts about to be spoken (the first utterances of a reading), unless
    // already cached; expires cache entries 8 s old or older. Does nothing without a configuration.
    void prefetch(const std::vector<std::u16string>& texts);
    // Stops online speech without events and plays a voice's preview recording.
    void playPreview(const QUrl& url);

signals:
    // The audio output broke while utterances were held (the sound server ended): they were all
    // dropped without events. The next utterance opens the output afresh.
    void outputFailed();

private:
    struct Item
    {
        std::string id;
        std::u16string text;
        double rate = 1.0; // the output's tempo for this utterance
        std::shared_ptr<StreamedAudio> audio;
    };

    void playHead();
    void pump(const std::string& id, std::uint64_t epoch);
    void chunkPlayed(const std::string& id, std::uint64_t epoch);
    void fail(std::exception_ptr error);
    void outputBroke();
    void finished(const std::string& id);
    void startProgress(const std::string& id, std::int64_t length);
    void progressTick(const std::string& id, std::int64_t length, std::uint64_t serial);
    void stopProgress() { ++m_progressSerial; }
    void scheduleIdleStop();
    bool isHead(const std::string& id) const { return !m_queue.empty() && m_queue.front().id == id; }

    ElevenLabsStreaming& m_client;
    AudioOutput& m_output;
    PreviewPlayer& m_previews;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    Logger& m_logger;

    SpeechSynthesizerDelegate* m_delegate = nullptr; // not owned
    ConfigProvider m_config;
    FailureHandler m_onFailure;
    std::deque<Item> m_queue; // handed over and not finished; the head plays
    std::optional<std::string> m_playingID;
    std::int64_t m_scheduled = 0; // the head's chunks handed to the output
    std::int64_t m_inPlayer = 0; // of those, not played back yet
    bool m_started = false;
    bool m_paused = false;
    double m_headPlayedFrom = 0.0; // the output's played seconds when the head's first chunk went in
    std::uint64_t m_epoch = 0; // changed by every stop, so that callbacks made before it do nothing
    std::uint64_t m_progressSerial = 0; // changed to end the running position estimate
    std::uint64_t m_idleSerial = 0; // changed to cancel the pending idle stop
    PrefetchCache m_prefetched;
};

} // namespace sayloft
