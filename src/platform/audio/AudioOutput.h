#pragma once

#include "audio/AudioBuffer.h"

#include <functional>

namespace sayloft {

// Plays mono audio at 24000 Hz for the speech engines: a player that takes buffers in order, with a
// tempo that changes speed without changing pitch, in front of an output device. Without a device a
// null sink consumes the audio in real time, so whatever waits for the audio to end still sees it end.
// Lives on the main thread and is owned by the engine that plays through it; every call returns at once.
// schedule() alone may also be called from one other thread (a synthesizer's), so that audio starts
// while the main thread is busy; the engine orders those calls against stopPlayer() itself.
class AudioOutput
{
public:
    // The rate the player works at; buffers at any other rate are converted to it.
    static constexpr int kSampleRate = 24000;
    // Runs on the main thread once a buffer has been played out or discarded.
    using Completion = std::function<void()>;

    AudioOutput() = default;
    virtual ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    AudioOutput(AudioOutput&&) = delete;
    AudioOutput& operator=(AudioOutput&&) = delete;

    // Queues `buffer` behind everything scheduled before it; another sample rate is converted here,
    // once. `onPlayedBack` (may be empty) runs exactly once: when the buffer's last frame has been
    // played, or after stopPlayer() discarded it. It is posted to the main thread's event loop, never
    // run from inside a call to this interface. A buffer without samples completes as soon as
    // everything before it has played, which marks a position in the audio. Called off the main
    // thread, the audio plays at once on a device; only the null sink waits for the main thread.
    virtual void schedule(AudioBuffer buffer, Completion onPlayedBack) = 0;

    // The player. play() lets the scheduled audio sound; pause() holds it where it is, keeping every
    // buffer; stopPlayer() discards every buffer, restarts playedSeconds() at 0 and leaves the player
    // stopped until the next play().
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stopPlayer() = 0;

    // Speed factor without a change of pitch: 1 plays the samples unchanged, 1.25 plays them in 0.8 of
    // the time. Values are limited to 1/32 ... 32; anything not a number is ignored.
    virtual void setTempo(double tempo) = 0;
    virtual double tempo() const = 0;

    // Seconds of scheduled audio played since the last stopPlayer(), measured before the tempo (a
    // second of audio played at tempo 2 counts one second).
    virtual double playedSeconds() const = 0;

    // The device. start() opens it, or the null sink when no device can be opened; stop() closes it,
    // keeping the player and its buffers. Audio plays only while the device runs and the player plays.
    // A device that breaks while open (the sound server ended) is closed as stop() closes it and
    // reported to the failure handler; the next start() opens a device afresh. Until one opens again,
    // each play() that finds no device is reported the same way (the output stops again): the sound
    // went away and is still gone. An output that never had a device plays on the null sink unreported.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Whether a real output device plays the audio (false: the null sink, or not started).
    virtual bool hasDevice() const = 0;
    // Runs on the main thread, from the event loop, each time the open device breaks; may be empty.
    // The output is then stopped; whatever waits for its audio must not wait any longer.
    virtual void setOnFailure(Completion onFailure) = 0;
};

} // namespace sayloft
