#include "audio/PulseAudioOutput.h"

#include "audio/NullAudioSink.h"
#include "audio/PlaybackQueue.h"
#include "audio/PulseAudioStream.h"

#include <QCoreApplication>
#include <QThread>

#include <vector>

namespace sayloft {

namespace {

// What the device may hold ahead of the ear: small, because the engines report each event once its
// audio has been handed over.
constexpr int kDeviceBufferMilliseconds = 80;

} // namespace

PulseAudioOutput::PulseAudioOutput(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_queue(std::make_unique<PlaybackQueue>())
    , m_stream(
          std::make_unique<PulseAudioStream>([this](float* out, std::int64_t frames) { return pull(out, frames); }))
{
    m_nullSink = std::make_unique<NullAudioSink>(clock, [this](std::int64_t frames) {
        m_scratch.resize(static_cast<std::size_t>(frames));
        return pull(m_scratch.data(), frames);
    });
    connect(m_stream.get(), &PulseAudioStream::failed, this, &PulseAudioOutput::deviceFailed);
}

PulseAudioOutput::~PulseAudioOutput()
{
    // The stream's thread ends first, so that no completion is posted after those still queued are
    // removed: they would outlive the player they belong to.
    m_stream->close();
    m_nullSink->stop();
    QCoreApplication::removePostedEvents(this);
}

void PulseAudioOutput::post(std::vector<Completion> completions)
{
    for (Completion& completion : completions)
        QMetaObject::invokeMethod(this, std::move(completion), Qt::QueuedConnection);
}

void PulseAudioOutput::postDue()
{
    std::lock_guard lock(m_posting);
    post(m_queue->takeDue());
}

std::int64_t PulseAudioOutput::pull(float* out, std::int64_t frames)
{
    if (!m_playing || !m_running)
        return 0;
    const std::int64_t n = m_queue->render(out, frames);
    postDue();
    return n;
}

void PulseAudioOutput::schedule(AudioBuffer buffer, Completion onPlayedBack)
{
    m_queue->schedule(std::move(buffer), std::move(onPlayedBack));
    postDue();
    if (!m_playing)
        return;
    if (QThread::currentThread() == thread())
        wakeSink();
    else
        wakeSinkFromElsewhere();
}

void PulseAudioOutput::wakeSinkFromElsewhere()
{
    if (!m_running || m_stream->feed())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_playing)
                wakeSink();
        },
        Qt::QueuedConnection);
}

void PulseAudioOutput::wakeSink()
{
    if (!m_running)
        return;
    if (m_stream->isOpen()) {
        m_stream->feed();
    } else {
        m_nullSink->start();
        m_nullSink->wake();
    }
}

void PulseAudioOutput::play()
{
    if (m_playing)
        return;
    m_playing = true;
    // Playing on the null sink because no server answered: one may have come (back) since. If the
    // server went away under an earlier reading and is still gone, say so again instead of playing
    // into nothing.
    if (m_running && !m_stream->isOpen() && !openDevice() && m_deviceLost) {
        stop();
        QMetaObject::invokeMethod(this, [this] {
            if (m_onFailure)
                m_onFailure();
        }, Qt::QueuedConnection);
        return;
    }
    m_stream->setCorked(false);
    wakeSink();
}

bool PulseAudioOutput::openDevice()
{
    if (!m_stream->open(kDeviceBufferMilliseconds))
        return false;
    m_deviceLost = false;
    m_nullSink->stop();
    m_stream->setCorked(!m_playing);
    return true;
}

void PulseAudioOutput::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    // Corking keeps what the server already holds, so resuming goes on from the same sample.
    m_stream->setCorked(true);
    m_nullSink->stop();
}

void PulseAudioOutput::stopPlayer()
{
    m_playing = false;
    {
        std::lock_guard lock(m_posting);
        post(m_queue->clear());
    }
    m_nullSink->stop();
    // What the server holds of the old audio must not sound on the next play().
    m_stream->flush();
}

void PulseAudioOutput::setTempo(double tempo)
{
    m_queue->setTempo(tempo);
}

double PulseAudioOutput::tempo() const
{
    return m_queue->tempo();
}

double PulseAudioOutput::playedSeconds() const
{
    return m_queue->playedSeconds();
}

void PulseAudioOutput::start()
{
    if (m_running)
        return;
    m_running = true;
    openDevice();
    if (m_playing)
        wakeSink();
}

void PulseAudioOutput::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_nullSink->stop();
    m_stream->close();
}

void PulseAudioOutput::deviceFailed()
{
    m_deviceLost = true;
    stop();
    if (m_onFailure)
        m_onFailure();
}

bool PulseAudioOutput::hasDevice() const
{
    return m_running && m_stream->isOpen();
}

} // namespace sayloft
