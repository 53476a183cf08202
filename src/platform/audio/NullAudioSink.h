#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>

namespace sayloft {

class Clock;

// Stands in for an output device when there is none: takes audio from its source at the real-time
// rate of 24000 frames a second, measured on the injected clock, and throws it away, so that
// playback still advances and ends. Main thread; owned by the audio output it serves.
class NullAudioSink
{
public:
    static constexpr int kSampleRate = 24000;
    // Takes up to the given number of frames; returns how many there were.
    using Consume = std::function<std::int64_t(std::int64_t frames)>;

    NullAudioSink(const Clock& clock, Consume consume);
    NullAudioSink(const NullAudioSink&) = delete;
    NullAudioSink& operator=(const NullAudioSink&) = delete;

    // Starts (or goes on) consuming; time before this call is never made up for.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // New audio has arrived: resume consuming if the source had run dry.
    void wake();
    // Consumes what the clock says is due; its timer calls it every few milliseconds, tests call it
    // after moving a manual clock. When the source runs dry it rests until wake().
    void tick();

private:
    void rebase();

    const Clock& m_clock;
    Consume m_consume;
    QTimer m_timer;
    bool m_active = false;
    double m_since = 0.0; // clock time from which frames are due
    std::int64_t m_consumed = 0; // frames consumed since m_since
};

} // namespace sayloft
