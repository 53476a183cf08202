#pragma once

#include "audio/AudioOutput.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sayloft {

class Clock;
class NullAudioSink;
class PlaybackQueue;
class PulseAudioStream;

// The audio output on the PulseAudio server: a stream of its own (float, 24000 Hz, mono) pulls from
// the playback queue. When no server answers a null sink consumes the audio in real time on the
// given clock instead, and each play() from a halt asks for a server again. A stream that breaks
// while open (the server ended) is closed and reported; the next start() connects afresh, so a
// server that came back is used again. The stream takes the audio on its own thread when the server
// asks for more, so a busy main thread does not starve the server; audio scheduled from another
// thread is written to the stream from that thread. Main thread; owned by a speech engine.
class PulseAudioOutput final : public QObject, public AudioOutput
{
    Q_OBJECT

public:
    // `clock` paces the null sink and must outlive the output.
    explicit PulseAudioOutput(const Clock& clock, QObject* parent = nullptr);
    ~PulseAudioOutput() override;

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
    bool hasDevice() const override;
    void setOnFailure(Completion onFailure) override { m_onFailure = std::move(onFailure); }

private:
    // Fills `out` for whichever sink asks; nothing while the player is not playing. The stream asks
    // on its library's thread too.
    std::int64_t pull(float* out, std::int64_t frames);
    void postDue();
    void post(std::vector<Completion> completions);
    // Opens the stream, in place of the null sink; false when no server answers.
    bool openDevice();
    void deviceFailed();
    // Lets the active sink know that there may be audio to take again.
    void wakeSink();
    // The same from a thread other than the main thread: the stream is fed there, the null sink
    // (a main-thread timer) is woken from the event loop.
    void wakeSinkFromElsewhere();

    std::unique_ptr<PlaybackQueue> m_queue;
    std::unique_ptr<PulseAudioStream> m_stream; // open while a device serves
    std::unique_ptr<NullAudioSink> m_nullSink;
    std::vector<float> m_scratch; // what the null sink takes and throws away
    // Held from taking completions off the queue until they are posted: the stream's thread, the
    // main thread and a scheduling thread all post, and completions must run in their order.
    std::mutex m_posting;
    Completion m_onFailure;
    // Read by pulls on the stream's thread.
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_playing = false;
    // An open device broke and none has opened since.
    bool m_deviceLost = false;
};

} // namespace sayloft
