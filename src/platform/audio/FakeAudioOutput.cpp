#include "audio/FakeAudioOutput.h"

#include "Clock.h"
#include "audio/NullAudioSink.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <sstream>

namespace sayloft {

// The given clock, running `speed` times as fast.
class FakeAudioOutput::SpeedClock final : public Clock
{
public:
    explicit SpeedClock(const Clock& clock)
        : m_clock(clock)
    {
    }
    double now() const override { return m_clock.now() * m_speed; }
    void setSpeed(double speed) { m_speed = speed; }

private:
    const Clock& m_clock;
    double m_speed = 1.0;
};

FakeAudioOutput::FakeAudioOutput(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_speedClock(std::make_unique<SpeedClock>(clock))
{
    m_pacer = std::make_unique<NullAudioSink>(*m_speedClock, [this](std::int64_t frames) { return render(frames); });
}

FakeAudioOutput::~FakeAudioOutput()
{
    QCoreApplication::removePostedEvents(this);
}

void FakeAudioOutput::post(std::vector<Completion> completions)
{
    for (Completion& completion : completions)
        QMetaObject::invokeMethod(this, std::move(completion), Qt::QueuedConnection);
}

void FakeAudioOutput::postDue()
{
    std::lock_guard lock(m_posting);
    post(m_queue.takeDue());
}

// Starts or stops playing on its own, as the pace and the player's state ask.
void FakeAudioOutput::follow()
{
    if (!canPlay()) {
        m_pacer->stop();
        return;
    }
    if (m_pace == Pace::AsFastAsGiven) {
        renderAll();
    } else if (m_pace == Pace::Clocked) {
        m_pacer->start();
        m_pacer->wake();
    }
}

void FakeAudioOutput::schedule(AudioBuffer buffer, Completion onPlayedBack)
{
    {
        std::lock_guard lock(m_inputMutex);
        m_input.push_back(buffer);
    }
    m_queue.schedule(std::move(buffer), std::move(onPlayedBack));
    postDue();
    if (QThread::currentThread() == thread())
        follow();
    else
        QMetaObject::invokeMethod(
            this, [this] { follow(); }, Qt::QueuedConnection);
}

std::vector<AudioBuffer> FakeAudioOutput::input() const
{
    std::lock_guard lock(m_inputMutex);
    return m_input;
}

std::size_t FakeAudioOutput::inputCount() const
{
    std::lock_guard lock(m_inputMutex);
    return m_input.size();
}

void FakeAudioOutput::play()
{
    m_calls.emplace_back("play");
    m_playing = true;
    if (m_running && m_deviceLost && !m_hasDevice) {
        failDevice();
        return;
    }
    if (m_running)
        m_deviceLost = false;
    follow();
}

void FakeAudioOutput::pause()
{
    m_calls.emplace_back("pause");
    m_playing = false;
    follow();
}

void FakeAudioOutput::stopPlayer()
{
    m_calls.emplace_back("stopPlayer");
    m_playing = false;
    {
        std::lock_guard lock(m_posting);
        post(m_queue.clear());
    }
    follow();
}

void FakeAudioOutput::setTempo(double tempo)
{
    std::ostringstream call;
    call << "tempo " << tempo;
    m_calls.push_back(call.str());
    m_queue.setTempo(tempo);
}

double FakeAudioOutput::tempo() const
{
    return m_queue.tempo();
}

double FakeAudioOutput::playedSeconds() const
{
    return m_queue.playedSeconds();
}

void FakeAudioOutput::start()
{
    m_calls.emplace_back("start");
    m_running = true;
    follow();
}

void FakeAudioOutput::stop()
{
    m_calls.emplace_back("stop");
    m_running = false;
    follow();
}

void FakeAudioOutput::failDevice()
{
    if (!m_running)
        return;
    m_calls.emplace_back("failed");
    m_running = false;
    m_deviceLost = true;
    follow();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_onFailure)
                m_onFailure();
        },
        Qt::QueuedConnection);
}

void FakeAudioOutput::setPace(Pace pace, double speed)
{
    m_pace = pace;
    m_speedClock->setSpeed(speed);
    m_pacer->stop();
    follow();
}

std::int64_t FakeAudioOutput::render(std::int64_t frames)
{
    if (!canPlay() || frames <= 0)
        return 0;
    const std::size_t before = m_output.size();
    m_output.resize(before + static_cast<std::size_t>(frames));
    const std::int64_t n = m_queue.render(m_output.data() + before, frames);
    m_output.resize(before + static_cast<std::size_t>(n));
    postDue();
    return n;
}

std::int64_t FakeAudioOutput::renderSeconds(double seconds)
{
    return render(static_cast<std::int64_t>(std::llround(seconds * kSampleRate)));
}

void FakeAudioOutput::renderDue()
{
    m_pacer->tick();
}

std::int64_t FakeAudioOutput::renderAll()
{
    constexpr std::int64_t kBlock = 4096;
    std::int64_t total = 0;
    while (std::int64_t n = render(kBlock)) {
        total += n;
        if (n < kBlock)
            break;
    }
    return total;
}

} // namespace sayloft
