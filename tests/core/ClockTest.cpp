#include "Clock.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(ClockTest, ManualClockMovesOnlyWhenTold)
{
    ManualClock clock(10.0);
    const Clock& read = clock;
    EXPECT_EQ(read.now(), 10.0);
    clock.advance(0.15);
    EXPECT_DOUBLE_EQ(read.now(), 10.15);
    clock.set(2.0);
    EXPECT_EQ(read.now(), 2.0);
}

TEST(ClockTest, SteadyClockNeverGoesBack)
{
    SteadyClock clock;
    const double a = clock.now();
    const double b = clock.now();
    EXPECT_LE(a, b);
}
