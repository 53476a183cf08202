#pragma once

namespace sayloft {

// Monotonic seconds. Anything that needs "now" takes a Clock&; only SteadyClock reads std::chrono.
// Implementations are safe to read from any thread.
class Clock
{
public:
    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Seconds on a monotonic clock; only differences are meaningful.
    virtual double now() const = 0;
};

// The process's monotonic uptime clock.
class SteadyClock final : public Clock
{
public:
    double now() const override;
};

// For tests: time stands still until the test moves it.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(double start = 0.0)
        : m_now(start)
    {
    }
    double now() const override { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now;
};

} // namespace sayloft
