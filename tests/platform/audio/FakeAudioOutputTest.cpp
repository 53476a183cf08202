/*
 * Checks the fake output: nothing comes out until it is both started and playing, frames then come
 * at the pace set, and completions are posted to the event loop.
 */
#include "audio/FakeAudioOutput.h"

#include "Clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

AudioBuffer ramp(std::size_t frames)
{
    AudioBuffer buffer;
    // Each sample is its index over `frames`, rising from 0 towards 1, so a frame out of place or
    // repeated changes the output.
    for (std::size_t i = 0; i < frames; ++i)
        buffer.samples.push_back(static_cast<float>(i) / static_cast<float>(frames));
    return buffer;
}

} // namespace

TEST(FakeAudioOutputTest, PlaysAsPacedOnlyWhileRunningAndPlaying)
{
    struct Case
    {
        FakeAudioOutput::Pace pace;
        double speed;
        std::size_t framesAfterHalfASecond;
    };
    // At 24000 frames a second, half a second clocked at speed 2.0 is 24000 frames; on demand
    // renders nothing without a render call; as fast as given hands over all 48000.
    for (const Case& c :
        { Case { FakeAudioOutput::Pace::OnDemand, 1.0, 0 }, Case { FakeAudioOutput::Pace::Clocked, 2.0, 24000 },
            Case { FakeAudioOutput::Pace::AsFastAsGiven, 1.0, 48000 } }) {
        SCOPED_TRACE(static_cast<int>(c.pace));
        ManualClock clock;
        FakeAudioOutput output(clock);
        output.setPace(c.pace, c.speed);
        output.schedule(ramp(48000), {});
        output.play();
        EXPECT_TRUE(output.output().empty()); // not started
        output.start();
        clock.advance(0.5);
        output.renderDue();
        EXPECT_EQ(output.output().size(), c.framesAfterHalfASecond);
        EXPECT_EQ(output.input().size(), 1u);
        EXPECT_EQ(output.calls(), (std::vector<std::string> { "play", "start" }));
    }
}

TEST(FakeAudioOutputTest, RendersOnDemandAndPostsCompletions)
{
    ManualClock clock;
    FakeAudioOutput output(clock);
    output.start();
    bool done = false;
    output.schedule(ramp(2400), [&] { done = true; });
    EXPECT_EQ(output.render(1000), 0); // the player has not been told to play
    output.play();
    EXPECT_EQ(output.render(1000), 1000);
    // renderAll returns the 1400 frames left of the 2400.
    EXPECT_EQ(output.renderAll(), 1400);
    EXPECT_FALSE(done);
    // The completion is posted, not run by the render: it runs only when the event loop turns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(output.output(), ramp(2400).samples);
}
