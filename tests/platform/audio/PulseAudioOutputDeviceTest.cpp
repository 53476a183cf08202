#include "audio/PulseAudioOutput.h"

#include "ChildProcess.h"
#include "Clock.h"
#include "PulseAudioServer.h"
#include "speech/EspeakSynthesizer.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace sayloft;

using sayloft::test::PulseAudioServer;

namespace {

constexpr int kBoundMilliseconds = 10000; // the server may stall for about two seconds at first

// A steady tone of `seconds`, loud enough to tell from silence.
AudioBuffer tone(double seconds)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * AudioOutput::kSampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    return { std::move(samples), AudioOutput::kSampleRate };
}

// After a halt (stopPlayer), a second of tone played through `output` reaches the server's sink:
// at least half of it carries sound there.
void expectTheNextAudioReachesTheSink(PulseAudioServer& server, PulseAudioOutput& output)
{
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = server.record(recording);
    ASSERT_TRUE(recorder);
    output.stopPlayer();
    output.schedule(tone(1.0), {});
    output.play();
    EXPECT_TRUE(output.hasDevice());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return PulseAudioServer::soundingFrames(recording) >= AudioOutput::kSampleRate / 2; },
            kBoundMilliseconds))
        << PulseAudioServer::soundingFrames(recording) << " frames reached the sink";
}

} // namespace

TEST(PulseAudioOutputDeviceTest, PlaysAnUtteranceThroughTheSoundServer)
{
    SteadyClock clock;
    PulseAudioOutput output(clock);
    output.start();
    ASSERT_TRUE(output.hasDevice());

    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    double seconds = 0.0;
    bool played = false;
    QObject context;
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
    EXPECT_EQ(output.playedSeconds(), 0.0);
    bool again = false;
    output.schedule({ std::vector<float>(4800, 0.0f), 24000 }, [&] { again = true; });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again; }, kBoundMilliseconds));
    EXPECT_DOUBLE_EQ(output.playedSeconds(), 0.2);
}

// The main thread busy with something else (laying out a window, waiting for an application) takes
// no event: the sound goes on all the same, well past what the server holds ahead of the ear.
TEST(PulseAudioOutputDeviceTest, TheServerGetsTheAudioWhileTheMainThreadIsBusy)
{
    PulseAudioServer& server = *PulseAudioServer::current();
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = server.record(recording);
    ASSERT_TRUE(recorder);
    SteadyClock clock;
    PulseAudioOutput output(clock);
    output.start();
    ASSERT_TRUE(output.hasDevice());
    output.schedule(tone(2.0), {});
    output.play();

    // No event loop from here on.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMilliseconds);
    while (output.playedSeconds() < 1.0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(output.playedSeconds(), 1.0);
    while (PulseAudioServer::soundingFrames(recording) < AudioOutput::kSampleRate / 2
        && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(PulseAudioServer::soundingFrames(recording), static_cast<std::size_t>(AudioOutput::kSampleRate / 2));
}

// A sound server that crashes during a reading and comes back: the output says so and stops, and
// once started again it reaches the new server, whose sink gets the next audio.
TEST(PulseAudioOutputDeviceTest, AfterTheSoundServerRestartsTheNextAudioReachesItsSink)
{
    PulseAudioServer& server = *PulseAudioServer::current();
    SteadyClock clock;
    PulseAudioOutput output(clock);
    int failures = 0;
    output.setOnFailure([&] { ++failures; });
    output.start();
    ASSERT_TRUE(output.hasDevice());
    bool played = false;
    output.schedule(tone(2.0), [&] { played = true; });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.playedSeconds() > 0.1; }, kBoundMilliseconds));

    server.crash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, kBoundMilliseconds)) << "the failure is told";
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(output.isRunning());
    EXPECT_FALSE(played) << "nothing pretends that the rest of the audio was heard";

    // Still gone: audio asked for now is not played into nothing, and the failure is told again.
    output.start();
    output.stopPlayer();
    bool playedWhileGone = false;
    output.schedule(tone(0.1), [&] { playedWhileGone = true; });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures > 1; }, kBoundMilliseconds)) << "told again";
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(output.isRunning());
    EXPECT_FALSE(playedWhileGone);

    ASSERT_TRUE(server.start()) << server.log();
    output.start();
    expectTheNextAudioReachesTheSink(server, output);
    EXPECT_EQ(failures, 2) << "a server that is back is not a failure";
}

// Audio asked for while no server runs plays into the null sink; once a server is back, the next
// audio reaches it without the output being stopped first.
TEST(PulseAudioOutputDeviceTest, PlayingWhileTheServerIsDownGoesOnToTheServerOnceItIsBack)
{
    PulseAudioServer& server = *PulseAudioServer::current();
    server.crash();
    SteadyClock clock;
    PulseAudioOutput output(clock);
    output.start();
    EXPECT_FALSE(output.hasDevice());
    bool played = false;
    output.schedule(tone(0.1), [&] { played = true; });
    output.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return played; }, kBoundMilliseconds)) << "the null sink plays it";

    ASSERT_TRUE(server.start()) << server.log();
    expectTheNextAudioReachesTheSink(server, output);
}
