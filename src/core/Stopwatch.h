#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sayloft {

class Clock;

// Named moments of one reading request, measured from its start on the monotonic clock in nanoseconds,
// so a diagnostic record can say how long each step took. A plain value: a copy handed to a task
// marks independently and reaches the owner only when handed back. The clock must outlive every copy.
class Stopwatch
{
public:
    struct Mark
    {
        std::string label;
        std::uint64_t nanoseconds = 0; // on the monotonic clock, like start()
        bool operator==(const Mark&) const = default;
    };
    struct Timing
    {
        std::string label;
        std::int64_t milliseconds = 0; // whole milliseconds since the start, remainder dropped
        bool operator==(const Timing&) const = default;
    };

    // Starts now.
    explicit Stopwatch(const Clock& clock);

    // Appends (label, now); a label may be marked more than once.
    void mark(std::string label);

    std::uint64_t start() const { return m_start; }
    const std::vector<Mark>& marks() const { return m_marks; }
    // Each mark in order, in whole milliseconds since the start; never below 0.
    std::vector<Timing> timingsMS() const;
    // Whole milliseconds from the start to now; never below 0.
    std::int64_t elapsedMS() const;

private:
    const Clock* m_clock;
    std::uint64_t m_start;
    std::vector<Mark> m_marks;
};

} // namespace sayloft
