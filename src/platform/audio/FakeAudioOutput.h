#pragma once

#include "audio/AudioOutput.h"
#include "audio/PlaybackQueue.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sayloft {

class Clock;
class NullAudioSink;

// An audio output for tests and benchmarks. It plays through the same playback queue as the real
// output (conversion, tempo, completions), records what it was given and what it played, and renders
// only as scripted: on demand, at a multiple of real time on a clock, or as fast as audio is given.
// Completions are posted to the event loop as the real output posts them. Main thread, but for
// schedule(), which may come from another thread as on the real output: the audio is queued there and
// the scripted playing follows from the event loop.
class FakeAudioOutput final : public QObject, public AudioOutput
{
    Q_OBJECT

public:
    enum class Pace {
        OnDemand, // only render() and its variants play audio
        Clocked, // plays `speed` seconds of audio per second of the clock, every few milliseconds
        AsFastAsGiven, // plays everything as soon as it is scheduled
    };

    // `clock` paces the Clocked mode and must outlive the output.
    explicit FakeAudioOutput(const Clock& clock, QObject* parent = nullptr);
    ~FakeAudioOutput() override;

    void schedule(AudioBuffer buffer, Completion onPlayedBack) override;
    void play() override;
    void pause() override;
    void stopPlayer() override;
    void setTempo(double tempo) override;
    double tempo() const override;
    double playedSeconds() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool hasDevice() const override { return m_running && m_hasDevice; }
    void setOnFailure(Completion onFailure) override { m_onFailure = std::move(onFailure); }

    // Scripting.
    void setPace(Pace pace, double speed = 1.0);
    void setHasDevice(bool hasDevice) { m_hasDevice = hasDevice; }
    // The device breaks, as a sound server that ends: the output stops (recorded as "failed") and
    // the failure handler runs from the event loop. Until play() finds a device again (see
    // setHasDevice), each play() without one fails the same way.
    void failDevice();
    // Plays up to `frames` output frames now, if the device runs and the player plays; returns how many.
    std::int64_t render(std::int64_t frames);
    std::int64_t renderSeconds(double seconds);
    // Clocked: plays what the clock says is due (its timer calls this; tests call it after moving a
    // manual clock).
    void renderDue();
    // Plays everything scheduled.
    std::int64_t renderAll();

    // Records.
    // Every buffer as scheduled so far, before conversion.
    std::vector<AudioBuffer> input() const;
    // How many buffers input() holds. Any thread.
    std::size_t inputCount() const;
    // Every frame played, at 24000 Hz.
    const std::vector<float>& output() const { return m_output; }
    // The control calls in order: "start", "stop", "play", "pause", "stopPlayer", "tempo 1.25", and
    // "failed" where failDevice() stopped it.
    const std::vector<std::string>& calls() const { return m_calls; }
    bool isPlaying() const { return m_playing; }
    // Whether scheduled audio is still waiting to be played. Any thread.
    bool hasAudio() const { return m_queue.hasAudio(); }

private:
    class SpeedClock;

    bool canPlay() const { return m_running && m_playing; }
    void postDue();
    void post(std::vector<Completion> completions);
    void follow();

    PlaybackQueue m_queue;
    std::unique_ptr<SpeedClock> m_speedClock;
    std::unique_ptr<NullAudioSink> m_pacer;
    Pace m_pace = Pace::OnDemand;
    bool m_running = false;
    bool m_playing = false;
    bool m_hasDevice = true;
    bool m_deviceLost = false; // failDevice() and no play() on a device since
    mutable std::mutex m_inputMutex;
    std::vector<AudioBuffer> m_input;
    std::mutex m_posting; // completions are posted in the order they were taken
    std::vector<float> m_output;
    std::vector<std::string> m_calls;
    Completion m_onFailure;
};

} // namespace sayloft
