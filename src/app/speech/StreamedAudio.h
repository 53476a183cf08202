#pragma once

#include "audio/AudioBuffer.h"
#include "common/CancellationFlag.h"
#include "speech/ElevenLabsConfig.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace sayloft {

class Clock;
class ElevenLabsStreaming;

// The audio of one online utterance (or prefetched text) as it streams in: its request starts when
// the object is made, and its chunks collect here while the online engine plays them. Shared by the
// prefetch cache and then one queued utterance, hence shared ownership; the stream task reaches it
// only through a weak reference, so a stream nobody needs runs to its end and its audio is dropped.
// Main thread: chunks, the end and every onChange call arrive there, one at a time.
class StreamedAudio
{
    struct Private;

public:
    // Starts streaming `text` with `config` (the service speed derived from its pace) and returns at
    // once; a failed request shows up later in error(). `client` lives as long as the program (a stream
    // whose client goes away ends as cancelled); `clock` dates it for the prefetch cache.
    static std::shared_ptr<StreamedAudio> start(
        QString text, const ElevenLabsConfig& config, ElevenLabsStreaming& client, const Clock& clock);

    // Only start() can make one (Private is its own).
    explicit StreamedAudio(Private);
    StreamedAudio(const StreamedAudio&) = delete;
    StreamedAudio& operator=(const StreamedAudio&) = delete;

    // The audio received so far (24000 Hz mono floats), in arrival order; only ever grows.
    const std::vector<AudioBuffer>& chunks() const { return m_chunks; }
    // Seconds of audio received so far.
    double receivedSeconds() const { return static_cast<double>(m_receivedFrames) / 24000.0; }
    // Whether the stream has ended, well or not; it never starts again.
    bool isDone() const { return m_isDone; }
    // Why it ended: null on success or while streaming.
    const std::exception_ptr& error() const { return m_error; }
    // When it was made, on the clock.
    double createdAt() const { return m_createdAt; }

    // Called after every chunk and once at the end (replacing any earlier callback).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    // Cancels the request; the stream then ends with RequestCancelled.
    void cancel() const { m_task.cancel(); }

private:
    friend struct StreamedAudioTask;

    void append(AudioBuffer chunk);
    void finish(std::exception_ptr error);
    void changed();

    std::vector<AudioBuffer> m_chunks;
    bool m_isDone = false;
    std::exception_ptr m_error;
    std::function<void()> m_onChange;
    CancellationFlag m_task;
    double m_createdAt = 0.0;
    std::int64_t m_receivedFrames = 0;
};

} // namespace sayloft
