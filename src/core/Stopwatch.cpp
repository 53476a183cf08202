#include "Stopwatch.h"

#include "Clock.h"

#include <cmath>
#include <limits>

namespace sayloft {

namespace {

// The clock reads seconds; the stopwatch keeps whole nanoseconds. Rounding to the nearest nanosecond
// undoes the double's representation error, so 1 ms after the start reads as 1 ms, not 0.999999.
std::uint64_t nanoseconds(double seconds)
{
    if (!(seconds > 0.0)) {
        return 0;
    }
    const double ns = std::round(seconds * 1e9);
    if (ns >= 18446744073709549568.0) { // the largest double below 2^64
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(ns);
}

// A clock read on another copy, or a test clock set back, must not wrap to an enormous duration.
std::int64_t wholeMilliseconds(std::uint64_t from, std::uint64_t to)
{
    return to > from ? static_cast<std::int64_t>((to - from) / 1'000'000) : 0;
}

} // namespace

Stopwatch::Stopwatch(const Clock& clock)
    : m_clock(&clock)
    , m_start(nanoseconds(clock.now()))
{
}

void Stopwatch::mark(std::string label)
{
    m_marks.push_back({ std::move(label), nanoseconds(m_clock->now()) });
}

std::vector<Stopwatch::Timing> Stopwatch::timingsMS() const
{
    std::vector<Timing> timings;
    timings.reserve(m_marks.size());
    for (const Mark& mark : m_marks) {
        timings.push_back({ mark.label, wholeMilliseconds(m_start, mark.nanoseconds) });
    }
    return timings;
}

std::int64_t Stopwatch::elapsedMS() const
{
    return wholeMilliseconds(m_start, nanoseconds(m_clock->now()));
}

} // namespace sayloft
