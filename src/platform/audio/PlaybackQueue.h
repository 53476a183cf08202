#pragma once

#include "audio/AudioBuffer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace sayloft {

// The playing end of an audio output: holds the scheduled buffers converted to 24000 Hz, renders
// them in order (through SoundTouch when the tempo is not 1, bit for bit when it is) and says which
// buffers have been played. Shared by the real output and its test double. Thread-safe: buffers may
// be scheduled on one thread and rendered on another. It runs no callback itself; its owner takes the
// due completions and posts them.
class PlaybackQueue
{
public:
    using Completion = std::function<void()>;
    static constexpr int kSampleRate = 24000;

    PlaybackQueue();
    ~PlaybackQueue();
    PlaybackQueue(const PlaybackQueue&) = delete;
    PlaybackQueue& operator=(const PlaybackQueue&) = delete;

    // Appends a buffer. Audio at another rate goes through one resampler whose state carries on from
    // buffer to buffer of the same rate, so a stream cut into pieces converts without seams. A buffer
    // with no usable rate adds no audio. A buffer that completes at once (no audio and nothing before
    // it left to play) is due right away.
    void schedule(AudioBuffer buffer, Completion onPlayedBack);

    // Writes up to `frames` frames of output; returns how many (fewer once the queue runs dry).
    std::int64_t render(float* out, std::int64_t frames);

    // The completions of the buffers played so far and not yet taken, in schedule order.
    std::vector<Completion> takeDue();

    // Drops every buffer and the stretcher's state; returns every completion not yet taken (the
    // played ones first), and restarts the played count at 0.
    std::vector<Completion> clear();

    void setTempo(double tempo);
    double tempo() const;

    // Seconds of scheduled audio rendered since the last clear(), counted before the tempo.
    double playedSeconds() const;
    // Whether audio is waiting to be rendered (queued, or held inside the stretcher).
    bool hasAudio() const;

private:
    struct Pending
    {
        std::vector<float> frames;
        std::size_t read = 0;
    };
    struct Marker
    {
        std::uint64_t end = 0; // the buffer's end in frames scheduled since the last clear()
        Completion completion;
    };

    std::vector<float> convert(AudioBuffer buffer);
    std::int64_t takeInput(float* out, std::int64_t frames);
    std::int64_t renderStretched(float* out, std::int64_t frames);
    void creditStretched(std::int64_t outputFrames);
    void settleStretcher();
    void collectDue();

    mutable std::mutex m_mutex;
    std::deque<Pending> m_audio;
    std::deque<Marker> m_markers;
    std::vector<Completion> m_due;
    std::uint64_t m_scheduledFrames = 0;
    double m_playedFrames = 0.0; // fractional while the stretcher turns output back into input frames

    double m_tempo = 1.0;
    std::unique_ptr<soundtouch::SoundTouch> m_stretcher;
    double m_framesInStretcher = 0.0; // input frames fed to the stretcher and not yet counted as played
    bool m_stretching = false; // the stretcher has been fed since it was last emptied
    bool m_stretcherFlushed = false;

    // The resampler for input at another rate: where the next output frame falls, in input frames
    // from the start of the next buffer (negative: between the previous buffer's last frame and it).
    int m_inputRate = 0;
    double m_inputPosition = 0.0;
    float m_previousInput = 0.0f;
};

} // namespace sayloft
