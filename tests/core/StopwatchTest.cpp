#include "Stopwatch.h"
#include "Clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace sayloft;
using Timing = Stopwatch::Timing;

TEST(StopwatchTest, MarksBecomeWholeMillisecondsWithTheRemainderDropped)
{
    struct Case
    {
        double afterStart; // seconds
        std::int64_t milliseconds;
    };
    const Case cases[] = {
        { 0.0, 0 },
        { 0.000999999, 0 },
        { 0.001, 1 },
        { 0.0019999, 1 },
        { 0.012, 12 },
        { 0.340, 340 },
        { 2.5, 2500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.afterStart));
        ManualClock clock(1234.5);
        Stopwatch watch(clock);
        clock.advance(c.afterStart);
        watch.mark("step");
        EXPECT_EQ(watch.timingsMS(), (std::vector<Timing> { { "step", c.milliseconds } }));
        EXPECT_EQ(watch.elapsedMS(), c.milliseconds);
    }
}

TEST(StopwatchTest, RepeatedLabelsKeepMarkingOrderAndCopiesAreIndependent)
{
    ManualClock clock(10.0);
    Stopwatch watch(clock);
    EXPECT_EQ(watch.start(), 10'000'000'000u);
    clock.advance(0.012);
    watch.mark("context");
    Stopwatch handedToTask = watch;
    clock.advance(0.1);
    handedToTask.mark("lookup");
    clock.advance(0.05);
    handedToTask.mark("lookup");

    EXPECT_EQ(watch.timingsMS(), (std::vector<Timing> { { "context", 12 } }));
    EXPECT_EQ(
        handedToTask.timingsMS(), (std::vector<Timing> { { "context", 12 }, { "lookup", 112 }, { "lookup", 162 } }));
    EXPECT_EQ(handedToTask.marks().size(), 3u);
}

TEST(StopwatchTest, NeverRunsBelowZero)
{
    // A clock that reads earlier than the start (or not at all) gives 0 ms, never a wrapped duration.
    ManualClock clock(5.0);
    Stopwatch watch(clock);
    clock.set(4.0);
    watch.mark("early");
    EXPECT_EQ(watch.elapsedMS(), 0);
    EXPECT_EQ(watch.timingsMS(), (std::vector<Timing> { { "early", 0 } }));

    clock.set(-3.0);
    Stopwatch negativeStart(clock);
    EXPECT_EQ(negativeStart.start(), 0u);
    clock.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(negativeStart.elapsedMS(), 0);
    clock.set(1e300);
    EXPECT_GE(negativeStart.elapsedMS(), 0);
}
