#include "audio/NullAudioSink.h"

#include "Clock.h"

#include <cmath>

namespace sayloft {

namespace {

// Often enough that completions come within a few milliseconds of their due time.
constexpr int kTickMilliseconds = 10;

} // namespace

NullAudioSink::NullAudioSink(const Clock& clock, Consume consume)
    : m_clock(clock)
    , m_consume(std::move(consume))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMilliseconds);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void NullAudioSink::rebase()
{
    m_since = m_clock.now();
    m_consumed = 0;
}

void NullAudioSink::start()
{
    if (m_active)
        return;
    m_active = true;
    rebase();
    m_timer.start();
}

void NullAudioSink::stop()
{
    m_active = false;
    m_timer.stop();
}

void NullAudioSink::wake()
{
    if (!m_active || m_timer.isActive())
        return;
    rebase();
    m_timer.start();
}

void NullAudioSink::tick()
{
    if (!m_active)
        return;
    const auto due = static_cast<std::int64_t>(std::floor((m_clock.now() - m_since) * kSampleRate)) - m_consumed;
    if (due <= 0)
        return;
    const std::int64_t taken = m_consume(due);
    m_consumed += taken;
    if (taken < due) {
        // Dry: rest until there is audio again, and then play it from that moment on.
        m_timer.stop();
        rebase();
    }
}

} // namespace sayloft
