/*
 * Exercises PulseAudioOutput with the sound library pointed at a socket in an empty temporary
 * folder, so it can only run on its null sink. Each case starts the output, schedules silent
 * buffers with completions and then plays, pauses or stops. The first case times playback with a
 * steady clock. The last uses a manual clock, so time passes only when the test advances it.
 */
#include "audio/PulseAudioOutput.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// These cases run without a sound server: the output must fall back to its null sink.
class PulseAudioOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A server address that leads nowhere also keeps the sound library from starting one itself.
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath("no-server").toUtf8());
    }

    QTemporaryDir m_dir;
    SteadyClock m_clock;
};

// At 24000 samples per second, 0.1 seconds gives 2400 zero samples; the cast truncates any
// fraction.
AudioBuffer silence(double seconds)
{
    return { std::vector<float>(static_cast<std::size_t>(seconds * 24000), 0.0f), 24000 };
}

} // namespace

TEST_F(PulseAudioOutputTest, WithoutADeviceTheNullSinkPlaysInRealTime)
{
    PulseAudioOutput output(m_clock);
    output.start();
    EXPECT_TRUE(output.isRunning());
    EXPECT_FALSE(output.hasDevice());

    bool played = false;
    const double started = m_clock.now();
    output.schedule(silence(0.1), [&] { played = true; });
    output.play();
    // The completion comes later from the event loop, never inside play().
    EXPECT_FALSE(played);
    ASSERT_TRUE(QTest::qWaitFor([&] { return played; }, 5000));
    // The null sink paces playback by the clock, so at least the buffer's length of time has
    // passed.
    EXPECT_GE(m_clock.now() - started, 0.1);
    EXPECT_DOUBLE_EQ(output.playedSeconds(), 0.1);
}

TEST_F(PulseAudioOutputTest, StopPlayerCompletesDiscardedBuffersOnceFromTheEventLoop)
{
    PulseAudioOutput output(m_clock);
    output.start();
    int completed = 0;
    output.schedule(silence(1.0), [&] { ++completed; });
    output.schedule(silence(1.0), [&] { ++completed; });
    output.stopPlayer();
    // Discarded buffers complete only once the event loop runs.
    EXPECT_EQ(completed, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 2);
    output.play();
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(output.playedSeconds(), 0.0);
}

TEST_F(PulseAudioOutputTest, PausedOrStoppedItPlaysNothing)
{
    ManualClock clock;
    PulseAudioOutput output(clock);
    output.start();
    output.schedule(silence(0.5), {});
    output.play();
    output.pause();
    // A full second passes while paused, yet nothing counts as played.
    clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(output.playedSeconds(), 0.0);
    output.stop();
    output.play();
    clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(output.playedSeconds(), 0.0);
    EXPECT_FALSE(output.isRunning());
}
