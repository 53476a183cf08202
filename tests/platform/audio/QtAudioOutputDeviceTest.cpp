/*
 * Plays real speech through the test's own PulseAudio server with QtAudioOutput. Each chunk that
 * espeak renders is scheduled as it arrives, and only the last chunk carries a completion. The
 * played time must then match the rendered time. A stopped player must play new audio again on the
 * same stream. A second case stops the server partway through a one-second buffer: the output
 * loses its device but finishes the buffer on its null sink.
 */
#include "audio/QtAudioOutput.h"

#include "Clock.h"
#include "PulseAudioServer.h"
#include "speech/EspeakSynthesizer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace sayloft;

namespace {

constexpr int kBoundMilliseconds = 10000; // the server may stall for about two seconds at first

} // namespace

TEST(QtAudioOutputDeviceTest, PlaysAnUtteranceThroughTheSoundServer)
{
    SteadyClock clock;
    QtAudioOutput output(clock);
    output.start();
    ASSERT_TRUE(output.hasDevice());

    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    double seconds = 0.0;
    bool played = false;
    QObject context;
    // The callback adds up each chunk's length so the total can be checked against playedSeconds.
    synth.render({ u"Played through the sound server.", std::nullopt, 0.72f }, &context, [&](SynthesisChunk chunk) {
        seconds += chunk.audio.seconds();
        output.schedule(
            std::move(chunk.audio), chunk.isLast ? AudioOutput::Completion([&] { played = true; }) : nullptr);
    });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return played; }, kBoundMilliseconds));
    EXPECT_TRUE(output.hasDevice());
    EXPECT_NEAR(output.playedSeconds(), seconds, 0.01);

    // After a stop, with the device gone idle, the next audio plays again on the same stream.
    output.stopPlayer();
    // Stopping the player resets the played time to zero.
    EXPECT_EQ(output.playedSeconds(), 0.0);
    bool again = false;
    // 4800 samples at 24000 per second make 0.2 seconds, the amount checked below.
    output.schedule({ std::vector<float>(4800, 0.0f), 24000 }, [&] { again = true; });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again; }, kBoundMilliseconds));
    EXPECT_DOUBLE_EQ(output.playedSeconds(), 0.2);
}

TEST(QtAudioOutputDeviceTest, WhenTheSoundServerDiesTheNullSinkPlaysOn)
{
    SteadyClock clock;
    QtAudioOutput output(clock);
    output.start();
    ASSERT_TRUE(output.hasDevice());
    bool played = false;
    output.schedule({ std::vector<float>(24000, 0.0f), 24000 }, [&] { played = true; });
    output.play();
    // Stopping the server is held back until playback is clearly under way on the device.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.playedSeconds() > 0.1; }, kBoundMilliseconds));

    sayloft::test::PulseAudioServer::current()->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return played; }, kBoundMilliseconds));
    EXPECT_FALSE(output.hasDevice());
    // The whole second counts as played, including the part the null sink took over.
    EXPECT_DOUBLE_EQ(output.playedSeconds(), 1.0);
}
