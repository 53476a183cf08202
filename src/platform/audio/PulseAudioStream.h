#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace sayloft {

// One playback stream on the PulseAudio server (float, 24000 Hz, mono) with a server connection of
// its own, so that a server that went away and came back is reached afresh by the next open. The
// stream pulls its audio when the server has room for it, on the library's event thread
// ("Sayloft.audio"), so that the sound goes on while the main thread is busy; and from feed(), on
// whichever thread has new audio. It asks for nothing while it has nothing to play: an idle
// stream costs no wake-ups. Main thread, but for the pulls and feed(); owned by the audio output.
class PulseAudioStream final : public QObject
{
    Q_OBJECT

public:
    // Fills up to `frames` frames; returns how many it filled (0: nothing to play now). Runs on the
    // library's thread or on a thread that calls feed(), never on two at once.
    using Pull = std::function<std::int64_t(float* out, std::int64_t frames)>;

    static constexpr int kSampleRate = 24000;
    // How long open() waits for a server that accepts the connection but does not answer.
    static constexpr int kOpenBoundMilliseconds = 2000;

    explicit PulseAudioStream(Pull pull, QObject* parent = nullptr);
    ~PulseAudioStream() override;
    PulseAudioStream(const PulseAudioStream&) = delete;
    PulseAudioStream& operator=(const PulseAudioStream&) = delete;

    // Connects to the server and opens the stream with `bufferMilliseconds` of audio held ahead of
    // the ear; waits at most kOpenBoundMilliseconds. False when there is no server or it refused.
    bool open(int bufferMilliseconds);
    // Ends the stream and the connection; what the server still holds is dropped.
    void close();
    bool isOpen() const { return m_stream != nullptr; }

    // Pulls as much audio as the server has room for now. Call it when new audio may be there. Any
    // thread; false when no stream is open.
    bool feed();
    // Holds the audio the server has (true) or lets it play on (false).
    void setCorked(bool corked);
    // Drops the audio the server holds and has not played yet.
    void flush();

signals:
    // The connection or the stream broke while open (the server ended, or dropped this client).
    // Emitted once, from the event loop; the stream should then be closed.
    void failed();

private:
    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void serverWantsAudio(pa_stream* stream, std::size_t bytes, void* self);
    // close() with m_lifecycle held.
    void closeLocked();
    // Called on the library's thread when the connection or the stream breaks.
    void broke();
    // Pulls and writes as much audio as the server has room for; the library's lock must be held.
    void writeWhatFits();

    Pull m_pull;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_ready = false; // open() has finished; a break from then on is a failure
    std::atomic<bool> m_failurePosted = false;
    std::atomic<std::uint64_t> m_opening = 0; // changed by every close()
    // Held by open() and close() on the main thread and by feed() from any thread, so that a feed
    // never meets a stream half made or half gone. Never taken with the library's lock held.
    std::mutex m_lifecycle;
};

} // namespace sayloft
