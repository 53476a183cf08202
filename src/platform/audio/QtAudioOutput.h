#pragma once

#include "audio/AudioOutput.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;

namespace sayloft {

class Clock;
class NullAudioSink;
class PlaybackQueue;

// The audio output on Qt Multimedia: a pull-mode device feeds a QAudioSink (float, 24000 Hz, mono)
// from the playback queue. When no output device exists, or the device fails, a null sink consumes
// the audio in real time on the given clock instead. Main thread; owned by a speech engine.
class QtAudioOutput final : public QObject, public AudioOutput
{
    Q_OBJECT

public:
    // `clock` paces the null sink and must outlive the output.
    explicit QtAudioOutput(const Clock& clock, QObject* parent = nullptr);
    ~QtAudioOutput() override;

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

private:
    class PullDevice;

    // Fills `out` for whichever sink asks; nothing while the player is not playing.
    std::int64_t pull(float* out, std::int64_t frames);
    void postDue();
    void post(std::vector<Completion> completions);
    bool openDevice();
    void closeDevice();
    void useNullSink();
    void onSinkStateChanged();
    // Lets the active sink know that there may be audio to take again.
    void wakeSink();

    std::unique_ptr<PlaybackQueue> m_queue;
    std::unique_ptr<PullDevice> m_pullDevice;
    std::unique_ptr<QAudioSink> m_sink; // absent while the null sink serves
    std::unique_ptr<NullAudioSink> m_nullSink;
    std::vector<float> m_scratch; // what the null sink takes and throws away
    bool m_running = false;
    bool m_playing = false;
    bool m_restartingSink = false;
};

} // namespace sayloft
