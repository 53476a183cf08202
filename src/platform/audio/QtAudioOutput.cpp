#include "audio/QtAudioOutput.h"

#include "audio/NullAudioSink.h"
#include "audio/PlaybackQueue.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>
#include <vector>

namespace sayloft {

namespace {

// What the device may hold ahead of the ear: small, because the engines report each event once its
// audio has been handed over, and a stop lets at most this much of the old audio play out.
constexpr int kDeviceBufferMilliseconds = 80;

QAudioFormat playerFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioOutput::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

// The device the sink pulls from: hands over what the player renders, nothing while it is paused or
// has run dry. Announcing new audio (readyRead) wakes a sink that went idle.
class QtAudioOutput::PullDevice final : public QIODevice
{
public:
    explicit PullDevice(QtAudioOutput& owner)
        : m_owner(owner)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    void announce() { emit readyRead(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frames = maxSize / static_cast<qint64>(sizeof(float));
        m_scratch.resize(static_cast<std::size_t>(frames));
        const std::int64_t n = m_owner.pull(m_scratch.data(), frames);
        std::memcpy(data, m_scratch.data(), static_cast<std::size_t>(n) * sizeof(float));
        return static_cast<qint64>(n) * static_cast<qint64>(sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtAudioOutput& m_owner;
    std::vector<float> m_scratch; // the sink's buffer need not be aligned for floats
};

QtAudioOutput::QtAudioOutput(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_queue(std::make_unique<PlaybackQueue>())
    , m_pullDevice(std::make_unique<PullDevice>(*this))
{
    m_nullSink = std::make_unique<NullAudioSink>(clock, [this](std::int64_t frames) {
        m_scratch.resize(static_cast<std::size_t>(frames));
        return pull(m_scratch.data(), frames);
    });
}

QtAudioOutput::~QtAudioOutput()
{
    // Completions still queued would outlive the player they belong to.
    QCoreApplication::removePostedEvents(this);
    m_nullSink->stop();
    m_sink.reset();
}

void QtAudioOutput::post(std::vector<Completion> completions)
{
    for (Completion& completion : completions)
        QMetaObject::invokeMethod(this, std::move(completion), Qt::QueuedConnection);
}

void QtAudioOutput::postDue()
{
    post(m_queue->takeDue());
}

std::int64_t QtAudioOutput::pull(float* out, std::int64_t frames)
{
    if (!m_playing || !m_running)
        return 0;
    const std::int64_t n = m_queue->render(out, frames);
    postDue();
    return n;
}

void QtAudioOutput::schedule(AudioBuffer buffer, Completion onPlayedBack)
{
    m_queue->schedule(std::move(buffer), std::move(onPlayedBack));
    postDue();
    if (m_playing)
        wakeSink();
}

void QtAudioOutput::wakeSink()
{
    if (!m_running)
        return;
    if (m_sink) {
        m_pullDevice->announce();
    } else {
        m_nullSink->start();
        m_nullSink->wake();
    }
}

void QtAudioOutput::play()
{
    if (m_playing)
        return;
    m_playing = true;
    if (m_sink && m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
    wakeSink();
}

void QtAudioOutput::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    // Suspending keeps what the device already holds, so resuming goes on from the same sample.
    if (m_sink)
        m_sink->suspend();
    m_nullSink->stop();
}

void QtAudioOutput::stopPlayer()
{
    m_playing = false;
    post(m_queue->clear());
    m_nullSink->stop();
    if (m_sink && m_sink->state() == QAudio::SuspendedState) {
        // A paused device would play what it still holds on the next play(): restarting the stream
        // drops it. A playing device is left alone, since a new stream can take a while to start;
        // it plays out at most its short buffer.
        m_restartingSink = true;
        m_sink->reset();
        m_sink->start(m_pullDevice.get());
        m_restartingSink = false;
        onSinkStateChanged();
    }
}

void QtAudioOutput::setTempo(double tempo)
{
    m_queue->setTempo(tempo);
}

double QtAudioOutput::tempo() const
{
    return m_queue->tempo();
}

double QtAudioOutput::playedSeconds() const
{
    return m_queue->playedSeconds();
}

bool QtAudioOutput::openDevice()
{
    if (!m_sink) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        const QAudioFormat format = playerFormat();
        if (device.isNull() || !device.isFormatSupported(format))
            return false;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(kDeviceBufferMilliseconds * 1000));
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this] { onSinkStateChanged(); });
    }
    m_restartingSink = true;
    m_sink->start(m_pullDevice.get());
    m_restartingSink = false;
    if (m_sink->state() == QAudio::StoppedState || m_sink->error() == QAudio::OpenError
        || m_sink->error() == QAudio::FatalError) {
        closeDevice();
        return false;
    }
    return true;
}

void QtAudioOutput::closeDevice()
{
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    // Not destroyed here: this may run inside the sink's own signal.
    m_sink.release()->deleteLater();
}

void QtAudioOutput::useNullSink()
{
    closeDevice();
    if (m_running && m_playing) {
        m_nullSink->start();
        m_nullSink->wake();
    }
}

void QtAudioOutput::onSinkStateChanged()
{
    if (m_restartingSink || !m_sink || !m_running)
        return;
    // A device that fails or goes away while in use: keep time with the null sink instead.
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        useNullSink();
}

void QtAudioOutput::start()
{
    if (m_running)
        return;
    m_running = true;
    if (!openDevice())
        useNullSink();
    if (m_playing)
        wakeSink();
}

void QtAudioOutput::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_nullSink->stop();
    if (m_sink) {
        m_restartingSink = true;
        m_sink->stop();
        m_restartingSink = false;
    }
}

bool QtAudioOutput::hasDevice() const
{
    return m_running && m_sink != nullptr;
}

} // namespace sayloft
