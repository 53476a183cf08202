/*
 * Gives the two Scheduler kinds their timing. TimerScheduler hands each step to a precise
 * single-shot Qt timer bound to its context. ManualScheduler keeps steps in a list and runs them
 * only as advance() moves the shared ManualClock.
 */
#include "common/Scheduler.h"

#include "Clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sayloft {

Scheduler::~Scheduler() = default;

void TimerScheduler::schedule(double delaySeconds, QObject* context, std::function<void()> step)
{
    // A NaN or infinite delay runs at once; 0.25 seconds rounds to 250 ms, 0.0004 to 0.
    const auto milliseconds = std::isfinite(delaySeconds) ? std::llround(std::max(delaySeconds, 0.0) * 1000.0) : 0;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), Qt::PreciseTimer, context, std::move(step));
}

ManualScheduler::ManualScheduler(ManualClock& clock)
    : m_clock(clock)
{
}

void ManualScheduler::schedule(double delaySeconds, QObject* context, std::function<void()> step)
{
    const double delay = std::isfinite(delaySeconds) ? std::max(delaySeconds, 0.0) : 0.0;
    m_pending.push_back({ m_clock.now() + delay, ++m_lastOrder, context, std::move(step) });
}

void ManualScheduler::advance(double seconds)
{
    const double target = m_clock.now() + seconds;
    for (;;) {
        const auto next = std::min_element(m_pending.begin(), m_pending.end(),
            [](const Pending& a, const Pending& b) { return a.due < b.due || (a.due == b.due && a.order < b.order); });
        if (next == m_pending.end() || next->due > target)
            break;
        Pending pending = std::move(*next);
        m_pending.erase(next);
        // The clock is set to each step's due time before the step runs, so the step sees the time
        // it asked for; max keeps the clock from going back.
        m_clock.set(std::max(m_clock.now(), pending.due));
        // A step whose context was destroyed is still removed here, but it never runs.
        if (pending.context)
            pending.step();
    }
    m_clock.set(target);
}

} // namespace sayloft
