#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

namespace sayloft {

class ManualClock;

// Runs a step later on the main thread, unless the step's context object is destroyed first. Time
// outs and delayed work go through it so that tests can drive them on a manual clock. Main thread.
class Scheduler
{
public:
    Scheduler() = default;
    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs `step` about `delaySeconds` from now (a negative delay counts as 0), from the event loop,
    // never from inside this call. `context` must not be null; once it is destroyed the step is dropped.
    virtual void schedule(double delaySeconds, QObject* context, std::function<void()> step) = 0;
};

// Steps on precise single-shot Qt timers.
class TimerScheduler final : public Scheduler
{
public:
    void schedule(double delaySeconds, QObject* context, std::function<void()> step) override;
};

// For tests: steps wait until the test moves the shared ManualClock with advance().
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(ManualClock& clock);

    void schedule(double delaySeconds, QObject* context, std::function<void()> step) override;

    // Moves the clock by `seconds`, running each step when the clock reaches its time (in time order,
    // then in the order scheduled), steps scheduled meanwhile included; the clock ends `seconds` on.
    void advance(double seconds);
    // Steps waiting, dropped ones (context gone) included.
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending
    {
        double due = 0.0;
        std::uint64_t order = 0;
        QPointer<QObject> context;
        std::function<void()> step;
    };

    ManualClock& m_clock;
    std::vector<Pending> m_pending;
    std::uint64_t m_lastOrder = 0;
};

} // namespace sayloft
