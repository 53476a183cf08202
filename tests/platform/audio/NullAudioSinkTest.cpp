/*
 * Checks that the sink asks its source for frames in step with the clock, and never for time spent
 * dry or stopped.
 */
#include "audio/NullAudioSink.h"

#include "Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sayloft;

namespace {

// A source with `available` frames; records each request.
struct Source
{
    std::int64_t available = 0;
    std::vector<std::int64_t> asked;

    // Records every request, even one it can only partly meet, and gives at most what is left.
    std::int64_t take(std::int64_t frames)
    {
        asked.push_back(frames);
        const std::int64_t taken = std::min(frames, available);
        available -= taken;
        return taken;
    }
};

} // namespace

TEST(NullAudioSinkTest, ConsumesInRealTimeOnTheClock)
{
    ManualClock clock(100.0);
    Source source { 48000, {} };
    NullAudioSink sink(clock, [&](std::int64_t frames) { return source.take(frames); });
    sink.start();
    sink.tick();
    EXPECT_TRUE(source.asked.empty());

    clock.advance(0.5);
    sink.tick();
    clock.advance(0.25);
    sink.tick();
    sink.tick();
    // 0.5 s and 0.25 s are 12000 and 6000 frames at 24000 a second; the tick with no time passed
    // asks nothing.
    EXPECT_EQ(source.asked, (std::vector<std::int64_t> { 12000, 6000 }));
}

TEST(NullAudioSinkTest, DoesNotMakeUpForTimeSpentDryOrStopped)
{
    ManualClock clock;
    Source source { 2400, {} };
    NullAudioSink sink(clock, [&](std::int64_t frames) { return source.take(frames); });
    sink.start();
    clock.advance(1.0);
    sink.tick(); // took 2400 of 24000: dry
    source.available = 48000;
    clock.advance(3.0);
    // wake asks nothing itself, and the 3 s before it are dropped: 0.25 s later the request is
    // 6000, not 78000.
    sink.wake();
    clock.advance(0.25);
    sink.tick();
    EXPECT_EQ(source.asked.back(), 6000);

    sink.stop();
    clock.advance(5.0);
    sink.tick();
    EXPECT_EQ(source.asked.size(), 2u);
    sink.start();
    clock.advance(0.125);
    sink.tick();
    EXPECT_EQ(source.asked.back(), 3000);
}
