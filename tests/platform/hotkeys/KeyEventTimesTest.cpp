/*
 * Checks KeyEventTimes::place, which turns a server millisecond stamp and the uptime at which it
 * was read into an uptime for the event. The cases cover a first event, a late reading, a quicker
 * reading that corrects the guess, a wrapped 32-bit stamp, a slightly older stamp, and a stale
 * guess. A placed time keeps the spacing of the stamps but never lands after its reading.
 */
#include "hotkeys/KeyEventTimes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sayloft {
namespace {

struct Read
{
    std::uint32_t stamp; // the server's milliseconds
    double readAt; // seconds of uptime
    // The time place() must return for this read, to within 1e-6 seconds.
    double placedAt;
};

TEST(KeyEventTimesTest, EventsKeepTheServersSpacingAndAreNeverPlacedAfterTheirReading)
{
    struct Case
    {
        std::string name;
        std::vector<Read> reads;
    };
    // Wrap example: 4294967290 to 10 is 6 ms up to 2^32 plus 10 ms, so 16 ms and 100.016. Stale
    // example: the stamps are 600 s apart, so the guess is 700.0, but it may not fall more than
    // kMostLate before the reading at 705.0.
    const std::vector<Case> cases {
        { "the first event is placed when it is read", { { 5000, 100.0, 100.0 } } },
        { "a press read late: its release, 20 ms later on the server, stays 20 ms after it",
            { { 5000, 100.0, 100.0 }, { 5020, 100.4, 100.02 } } },
        { "a quicker reading corrects the guess for the events after it",
            { { 5000, 100.3, 100.3 }, { 6000, 101.0, 101.0 }, { 6100, 101.5, 101.1 } } },
        { "the server's clock wraps between two events",
            { { 4294967290u, 100.0, 100.0 }, { 10, 100.5, 100.016 } } },
        { "a stamp a little older than the last steps back",
            { { 5000, 100.0, 100.0 }, { 4990, 100.2, 99.99 } } },
        { "a guess gone stale places an event no earlier than the limit before its reading",
            { { 5000, 100.0, 100.0 }, { 5000 + 10 * 60 * 1000, 700.0 + 5.0, 705.0 - KeyEventTimes::kMostLate } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh KeyEventTimes for each case, so no guess carries over from an earlier case.
        KeyEventTimes times;
        for (const Read& read : c.reads)
            EXPECT_NEAR(times.place(read.stamp, read.readAt), read.placedAt, 1e-6);
    }
}

} // namespace
} // namespace sayloft
