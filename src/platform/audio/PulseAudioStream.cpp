/*
 * Drives one PulseAudio playback stream on a threaded main loop of its own. open() builds the
 * loop, connection and stream, waiting under a time bound until both are ready; close() tears all
 * three down and invalidates failures still queued from them. Audio is written by writeWhatFits()
 * with the loop lock held, either from the server's write callback or from feed(). State callbacks
 * turn a break after open() into one queued failed() signal.
 */
#include "audio/PulseAudioStream.h"

#include "audio/PulseLoopLock.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace sayloft {

namespace {

// One mono float sample is a whole frame.
constexpr std::size_t kFrameBytes = sizeof(float);


// Drops the reference to an operation whose result is never awaited; a failed call returns null.
void release(pa_operation* operation)
{
    if (operation) {
        pa_operation_unref(operation);
    }
}

// The bound of open(): wakes its wait once the time is up.
void timeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop)
{
    // Wakes open()'s wait so that its deadline check runs again and ends the loop.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

pa_proplist* applicationProperties()
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sayloft");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.sayloft.app");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "com.sayloft.app");
    return properties;
}

} // namespace

PulseAudioStream::PulseAudioStream(Pull pull, QObject* parent)
    : QObject(parent)
    , m_pull(std::move(pull))
{
}

PulseAudioStream::~PulseAudioStream()
{
    close();
}

bool PulseAudioStream::open(int bufferMilliseconds)
{
    // Closing first also bumps m_opening, so a failure still queued from an earlier stream is
    // ignored.
    close();
    // Held for the whole of open(), so a feed() from another thread waits until the stream is made
    // or gone.
    std::lock_guard lifecycle(m_lifecycle);
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        return false;
    }
    pa_threaded_mainloop_set_name(m_loop, "Sayloft.audio");
    pa_proplist* properties = applicationProperties();
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Sayloft", properties);
    pa_proplist_free(properties);
    // Never start a server of our own: without one there is no device, and the null sink plays.
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(m_loop) < 0) {
        // closeLocked(), because m_lifecycle is already held here and is not recursive.
        closeLocked();
        return false;
    }

    bool opened = false;
    {
        PulseLoopLock lock(m_loop);
        pa_context_set_state_callback(m_context, &PulseAudioStream::contextStateChanged, this);
        // One deadline bounds both waits below: with 2000 ms, 2,000,000 µs after now.
        const pa_usec_t deadline = pa_rtclock_now() + pa_usec_t(kOpenBoundMilliseconds) * PA_USEC_PER_MSEC;
        pa_time_event* bound = pa_context_rttime_new(m_context, deadline, timeUp, m_loop);
        const auto inTime = [&] { return pa_rtclock_now() < deadline; };

        pa_context_state_t context = pa_context_get_state(m_context);
        // Ends on a ready connection, on a failed or terminated one, or once the deadline has
        // passed.
        while (context != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(context) && inTime()) {
            pa_threaded_mainloop_wait(m_loop);
            context = pa_context_get_state(m_context);
        }
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32NE, kSampleRate, 1 };
        if (context == PA_CONTEXT_READY) {
            pa_proplist* streamProperties = pa_proplist_new();
            pa_proplist_sets(streamProperties, PA_PROP_MEDIA_ROLE, "a11y");
            m_stream = pa_stream_new_with_proplist(m_context, "Speech", &spec, nullptr, streamProperties);
            pa_proplist_free(streamProperties);
        }
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, &PulseAudioStream::streamStateChanged, this);
            pa_stream_set_write_callback(m_stream, &PulseAudioStream::serverWantsAudio, this);
            const auto bytes
                = static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t(bufferMilliseconds) * PA_USEC_PER_MSEC, &spec));
            pa_buffer_attr buffer {};
            // -1 leaves these sizes to the server.
            buffer.maxlength = std::uint32_t(-1);
            buffer.tlength = bytes;
            // Playback begins with the first audio; feed() triggers it when even less is there.
            buffer.prebuf = std::uint32_t(-1);
            buffer.minreq = std::uint32_t(-1);
            buffer.fragsize = std::uint32_t(-1);
            // No automatic timing updates: they would wake the program while nothing plays.
            if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
                == 0) {
                pa_stream_state_t state = pa_stream_get_state(m_stream);
                while (state != PA_STREAM_READY && PA_STREAM_IS_GOOD(state) && inTime()) {
                    pa_threaded_mainloop_wait(m_loop);
                    state = pa_stream_get_state(m_stream);
                }
                // Only a stream that became ready before the deadline counts as opened.
                opened = state == PA_STREAM_READY;
            }
        }
        if (bound) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(bound);
        }
        // Set under the loop lock so that broke() on the library's thread sees it; breaks during
        // open() are not reported, because open() returns false instead.
        m_ready = opened;
    }
    if (!opened) {
        // m_lifecycle is still held, so the locked variant again.
        closeLocked();
    }
    return opened;
}

void PulseAudioStream::close()
{
    std::lock_guard lifecycle(m_lifecycle);
    closeLocked();
}

void PulseAudioStream::closeLocked()
{
    // Never opened or already closed: nothing to do, so close() may run any number of times.
    if (!m_loop) {
        return;
    }
    {
        PulseLoopLock lock(m_loop);
        // Cleared first, so a break caused by the disconnect below posts no failure.
        m_ready = false;
        if (m_stream) {
            // Callbacks are removed before disconnecting, so none reach this object afterwards.
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // The loop must be stopped with its lock released, hence outside the scope above.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    m_failurePosted = false;
    // Any failed() already queued carries the old value and is dropped on arrival.
    ++m_opening;
}

bool PulseAudioStream::feed()
{
    std::lock_guard lifecycle(m_lifecycle);
    // False tells the caller that no stream took the audio.
    if (!m_stream) {
        return false;
    }
    // Lock order is m_lifecycle, then the loop lock; writeWhatFits() needs the latter.
    PulseLoopLock lock(m_loop);
    writeWhatFits();
    return true;
}

void PulseAudioStream::writeWhatFits()
{
    // While the stream is still connecting, nothing is written.
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return;
    }
    bool wrote = false;
    bool ranDry = false;
    for (;;) {
        std::size_t room = pa_stream_writable_size(m_stream);
        // -1 signals an error; less than one frame of room leaves nothing to write.
        if (room == std::size_t(-1) || room < kFrameBytes) {
            break;
        }
        void* data = nullptr;
        // begin_write may shrink the room it offers, so it is checked again.
        if (pa_stream_begin_write(m_stream, &data, &room) < 0 || !data || room < kFrameBytes) {
            break;
        }
        // 7680 bytes of room ask for 1920 frames.
        const auto frames = static_cast<std::int64_t>(room / kFrameBytes);
        const std::int64_t filled = m_pull(static_cast<float*>(data), frames);
        // The pull had nothing: the reserved buffer is handed back unwritten.
        if (filled <= 0) {
            pa_stream_cancel_write(m_stream);
            ranDry = true;
            break;
        }
        // Only the frames filled are written: 500 of 1920 become 2000 bytes.
        pa_stream_write(m_stream, data, std::size_t(filled) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        wrote = true;
        // A short fill means the queue ran out, so asking again would fetch nothing.
        if (filled < frames) {
            ranDry = true;
            break;
        }
    }
    // Less audio than the server waits for before it starts (the end of an utterance after a
    // pause, a short one): start it anyway.
    if (wrote && ranDry) {
        // Playback may wait for more audio than arrived; the trigger starts it with what is there.
        release(pa_stream_trigger(m_stream, nullptr, nullptr));
    }
}

void PulseAudioStream::setCorked(bool corked)
{
    if (!m_stream) {
        return;
    }
    PulseLoopLock lock(m_loop);
    // Corking keeps the server's buffer, so uncorking resumes from the same sample.
    release(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
}

void PulseAudioStream::flush()
{
    if (!m_stream) {
        return;
    }
    PulseLoopLock lock(m_loop);
    release(pa_stream_flush(m_stream, nullptr, nullptr));
}

void PulseAudioStream::contextStateChanged(pa_context* context, void* self)
{
    auto* stream = static_cast<PulseAudioStream*>(self);
    // Failed and terminated states are breaks; every change still signals, so open()'s waits
    // recheck.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        stream->broke();
    }
    pa_threaded_mainloop_signal(stream->m_loop, 0);
}

void PulseAudioStream::streamStateChanged(pa_stream* pulseStream, void* self)
{
    auto* stream = static_cast<PulseAudioStream*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(pulseStream))) {
        stream->broke();
    }
    pa_threaded_mainloop_signal(stream->m_loop, 0);
}

void PulseAudioStream::serverWantsAudio(pa_stream*, std::size_t, void* self)
{
    // Served here, on the library's thread with its lock held: a main thread kept busy (laying out a
    // window, asking an application for its text) must not leave the server without audio.
    static_cast<PulseAudioStream*>(self)->writeWhatFits();
}

void PulseAudioStream::broke()
{
    // Outside an open stream, or after the first break, nothing is posted: exchange lets one
    // caller through.
    if (!m_ready || m_failurePosted.exchange(true)) {
        return;
    }
    // A failure still on its way when the stream is closed or opened again belongs to the old one.
    const std::uint64_t opening = m_opening;
    // Queued to this object's thread, since this runs on the library's thread.
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            if (opening == m_opening) {
                emit failed();
            }
        },
        Qt::QueuedConnection);
}

} // namespace sayloft
