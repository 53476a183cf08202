/*
 * Drives the ElevenLabs speech engine through the shared online harness. A fake HTTP server
 * answers the stream requests, and a manual scheduler and clock set the time. A fake audio output
 * is played by hand with play() and renderAll(). Tests check the delegate's events ("start", "word
 * <id> <position>", "finish", in order), the utterances handed back on failure, how long the
 * output stays running, previews and the prefetch cache. Most tests wait for input frames or
 * requests before playing, because the streamed audio arrives asynchronously.
 */
#include "speech/ElevenLabsSpeechEngine.h"

#include "Json.h"
#include "OnlineSpeechHarness.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;
using Utterances = ElevenLabsSpeechEngine::Utterances;

class ElevenLabsSpeechEngineTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    // Routes a complete reply of `seconds` of audio.
    void serveSeconds(double seconds) { server.route("POST", kStreamPath, pcmReply(pcmBytes(pcmByteCount(seconds)))); }

    // Polls until the output has received at least `frames` frames; at 24000 frames a second,
    // 48000 frames is 2 s and 24000 is 1 s.
    bool waitForInput(std::int64_t frames)
    {
        return waitFor([&] { return inputFrames() >= frames; });
    }

    // Moves the manual clock in steps of the position estimate's interval.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            scheduler.advance(ElevenLabsSpeechEngine::kProgressInterval);
    }

    // Scans from the newest event back, so it returns the latest reported position, or an empty
    // string if none was reported.
    std::string lastWord() const
    {
        for (auto event = delegate.events.rbegin(); event != delegate.events.rend(); ++event) {
            if (event->starts_with("word "))
                return *event;
        }
        return {};
    }
};

// A text of 140 UTF-16 units, so a position given as a share of it is easy to read: half is 70 and
// a quarter is 35.
const std::u16string kText140(140, u'a');

} // namespace

TEST_F(ElevenLabsSpeechEngineTest, ThePaceSplitsIntoServiceSpeedAndPlaybackRate)
{
    struct Case
    {
        PacePreset pace;
        double serviceSpeed;
        double playbackRate;
    };
    // Up to 1.2 the pace goes to the service alone. Above it the service speed stays at 1.2 and
    // the rest becomes the playback rate, e.g. Faster: 1.2 × 1.0833… = 1.3, Maximum: 1.2 × 1.4583…
    // = 1.75.
    const Case cases[] = {
        { PacePreset::Slow, 0.85, 1.0 },
        { PacePreset::Normal, 1.0, 1.0 },
        { PacePreset::Fast, 1.15, 1.0 },
        { PacePreset::Faster, 1.2, 1.0833333333333335 },
        { PacePreset::VeryFast, 1.2, 1.25 },
        { PacePreset::Maximum, 1.2, 1.4583333333333335 },
    };
    serveSeconds(0.1);
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.pace)));
        config->pace = c.pace;
        EXPECT_EQ(config->speeds().providerSpeed, c.serviceSpeed);
        EXPECT_EQ(config->speeds().playbackRate, c.playbackRate);
        // Stopping first lets each case start its own utterance at once instead of queueing behind
        // the previous one.
        engine->stopImmediately();
        engine->speak(std::to_string(n), u"Hello.", std::nullopt, 0.5f);
        ++n;
        // Checked straight after speak, before the request is awaited, so the output's tempo must
        // already be set when speak returns.
        EXPECT_EQ(output.tempo(), c.playbackRate);
        ASSERT_TRUE(waitFor([&] { return streamRequests() == n; }));
        const auto body = Json::parse(server.requests().back().body);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)["voice_settings"]["speed"].get<double>(), c.serviceSpeed);
    }
}

TEST_F(ElevenLabsSpeechEngineTest, EstimatesThePositionOfTheFirstUtteranceFromThePlayedTime)
{
    // 2 s received of a stream that goes on: 140 units at 14 a second gives 10 s expected.
    server.route("POST", kStreamPath, pcmReply(pcmBytes(pcmByteCount(2.0) + 2400), 0, 1ms, FakeReply::Ending::Stalled));
    engine->speak("A", kText140, std::nullopt, 0.5f);
    // 2 s of audio is in while the reply stays open, so the stream's length is still unknown and
    // the position must come from the text's expected duration.
    ASSERT_TRUE(waitForInput(48000));
    EXPECT_EQ(delegate.events, (Events { "start A" }));
    tick();
    EXPECT_EQ(lastWord(), "") << "nothing has been played yet";
    play(1.0);
    tick();
    // 1 s played at 14 units a second gives position 14.
    EXPECT_EQ(lastWord(), "word A 14");

    engine->pause();
    play(0.5);
    tick();
    EXPECT_EQ(lastWord(), "word A 14") << "no positions while paused";
}

TEST_F(ElevenLabsSpeechEngineTest, EstimatesThePositionOfACompleteStreamFromItsLength)
{
    serveSeconds(8.0);
    engine->speak("A", kText140, std::nullopt, 0.5f);
    ASSERT_TRUE(waitForStreamsDone(1));
    // All 8 s has arrived and the reply has ended, so the estimate uses the real length: 140 units
    // over 8 s.
    ASSERT_EQ(inputFrames(), 8 * 24000);
    play(4.0);
    tick();
    EXPECT_EQ(lastWord(), "word A 70");
    output.renderAll(); // its end is posted, not yet seen
    tick();
    // With all audio rendered the position is the full 140, even before the finish event is
    // delivered.
    EXPECT_EQ(lastWord(), "word A 140");
    QCoreApplication::processEvents();
    // Processing events delivers the posted end as the finish.
    EXPECT_EQ(delegate.events.back(), "finish A");
}

TEST_F(ElevenLabsSpeechEngineTest, EachUtteranceCountsItsPlayedTimeFromItsOwnFirstAudio)
{
    serveSeconds(2.0);
    engine->speak("A", kText140, std::nullopt, 0.5f);
    engine->speak("B", kText140, std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(48000));
    // B's audio must be in before A ends, or B cannot start when A finishes.
    ASSERT_TRUE(waitForStreamsDone(2));
    // Playing A's 2 s to its end finishes A and starts B.
    play(2.0);
    ASSERT_EQ(delegate.events.back(), "start B");
    ASSERT_EQ(inputFrames(), 2 * 48000);
    play(0.5);
    tick();
    // 0.5 s of B's 2 s; counted from A's start it would be its end.
    EXPECT_EQ(lastWord(), "word B 35");
}

TEST_F(ElevenLabsSpeechEngineTest, WithoutAConfigurationTheUtteranceIsHandedBackAtOnce)
{
    // With no configuration the engine fails the utterance synchronously, before any request,
    // event or output call.
    config.reset();
    engine->speak("A", u"Hello.", std::nullopt, 0.5f);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].utterances, (Utterances { { "A", u"Hello." } }));
    EXPECT_EQ(failures[0].description, QStringLiteral("ElevenLabs rejected the API key"));
    QCoreApplication::processEvents();
    // Processing events first shows that no start or finish was queued for later either.
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(output.calls().empty());
}

TEST_F(ElevenLabsSpeechEngineTest, AHeadThatFailsBeforeItsAudioHandsBackEverythingQueued)
{
    server.route("POST", kStreamPath, FakeReply::text(401, R"({"detail":"bad key"})"));
    engine->ensureEngineRunning();
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    engine->speak("B", u"Two.", std::nullopt, 0.5f);
    engine->speak("C", u"Three.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    // All three queued utterances come back in one failure, in their order, not one failure each.
    EXPECT_EQ(failures[0].utterances, (Utterances { { "A", u"One." }, { "B", u"Two." }, { "C", u"Three." } }));
    EXPECT_EQ(failures[0].description, QStringLiteral("ElevenLabs rejected the API key"));
    // The failure is logged once, at error level, under the elevenlabs category.
    EXPECT_EQ(logger.lines(),
        (std::vector<FakeLogger::Line> {
            { "elevenlabs", LogLevel::Error, "synthesis failed: ElevenLabs rejected the API key" } }));
    EXPECT_TRUE(delegate.events.empty());

    // The queue is empty: the next utterance plays at once.
    serveSeconds(0.1);
    // D starts and no second failure follows, so nothing of A, B or C was left to fail.
    engine->speak("D", u"Four.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] { return delegate.has("start D"); }));
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(ElevenLabsSpeechEngineTest, AFailureBeforeAnyAudioLeavesTheOutputRunning)
{
    server.route("POST", kStreamPath, FakeReply::text(500, "down"));
    engine->ensureEngineRunning();
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0].description, QStringLiteral("ElevenLabs error (HTTP 500)"));
    // Handing the utterances back schedules no idle stop: the output stays open for the reading.
    scheduler.advance(ElevenLabsSpeechEngine::kIdleStopDelay + 1.0);
    EXPECT_TRUE(output.isRunning());
    EXPECT_EQ(std::count(output.calls().begin(), output.calls().end(), "stop"), 0);

    // Speech that ends closes it as before.
    engine->stopImmediately();
    scheduler.advance(ElevenLabsSpeechEngine::kIdleStopDelay);
    EXPECT_FALSE(output.isRunning());
}

TEST_F(ElevenLabsSpeechEngineTest, AHeadThatFailsAfterItsFirstChunkEndsEarlyAndTheNextPlaysOnline)
{
    // One chunk of 2400 bytes, 600 more, then the connection drops.
    server.route("POST", kStreamPath, pcmReply(pcmBytes(3000), 3000, 1ms, FakeReply::Ending::Dropped));
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    // Playing inside the poll renders whatever has arrived, so A can finish while the wait runs.
    ASSERT_TRUE(waitFor([&] {
        play(0.05);
        return delegate.has("finish A");
    }));
    serveSeconds(0.1);
    engine->speak("B", u"Two.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] {
        play(0.05);
        return delegate.has("finish B");
    }));
    // The connection dropped after audio does not fail A: it finishes with what it had, and B then
    // plays normally.
    EXPECT_EQ(delegate.events, (Events { "start A", "finish A", "start B", "finish B" }));
    EXPECT_TRUE(failures.empty());
    // Only A's first 2400-byte chunk, 1200 frames, was delivered; the 600 bytes after it were lost
    // with the connection. B adds 0.1 s, 2400 frames.
    EXPECT_EQ(inputFrames(), 1200 + 2400);
    for (const auto& line : logger.lines())
        EXPECT_NE(line.level, LogLevel::Error) << line.message;
}

TEST_F(ElevenLabsSpeechEngineTest, AStreamWithoutAudioFinishesWithoutStarting)
{
    server.route("POST", kStreamPath, FakeReply::text(200, "", "application/octet-stream"));
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] { return !delegate.events.empty(); }));
    // With no audio there is no start, but the utterance still finishes and nothing is handed
    // back.
    EXPECT_EQ(delegate.events, (Events { "finish A" }));
    EXPECT_TRUE(failures.empty());
}

TEST_F(ElevenLabsSpeechEngineTest, AStopDuringPlaybackSendsNoEventsAndALaterSpeakStartsAfresh)
{
    serveSeconds(1.0);
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    engine->speak("B", u"Two.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(24000));
    play(0.5);
    tick();
    // Half of A's 1 s over the 4 units of "One." gives position 2.
    ASSERT_EQ(delegate.events, (Events { "start A", "word A 2" }));

    engine->stopImmediately();
    EXPECT_FALSE(output.hasAudio());
    // The discarded buffers' completions, the streams' ends and the position estimate all come to nothing.
    QCoreApplication::processEvents();
    tick(4);
    output.renderAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.events, (Events { "start A", "word A 2" }));

    engine->speak("C", u"Three.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] {
        play(0.1);
        return delegate.has("finish C");
    }));
    // B, queued before the stop, was dropped with it: C is the next to start.
    EXPECT_EQ(delegate.events, (Events { "start A", "word A 2", "start C", "finish C" }));
}

TEST_F(ElevenLabsSpeechEngineTest, ChunksArrivingWhilePausedAreScheduledAndSoundOnResume)
{
    serveSeconds(0.5);
    // Paused before speaking: the stream still arrives, and A is reported started once its audio
    // is in.
    engine->pause();
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(12000));
    EXPECT_EQ(delegate.events, (Events { "start A" }));
    EXPECT_FALSE(output.isPlaying());
    play(0.5);
    EXPECT_TRUE(output.output().empty());

    engine->resume();
    // Resume restarts the output, and the audio scheduled while paused then plays to A's finish.
    EXPECT_TRUE(output.isPlaying());
    play(0.5);
    EXPECT_EQ(delegate.events, (Events { "start A", "finish A" }));
}

TEST_F(ElevenLabsSpeechEngineTest, ResumeWithNothingQueuedOnlyEndsThePause)
{
    engine->pause();
    engine->resume();
    // Only the pause reached the output; resume with nothing queued makes no output call.
    EXPECT_EQ(output.calls(), (std::vector<std::string> { "pause" }));
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(ElevenLabsSpeechEngineTest, TheOutputClosesThirtySecondsAfterTheLastUtterance)
{
    serveSeconds(0.1);
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(2400));
    play(0.1);
    ASSERT_EQ(delegate.events.back(), "finish A");
    // Just under the 30 s idle delay after A's finish the output is still running.
    scheduler.advance(29.9);
    EXPECT_TRUE(output.isRunning());
    scheduler.advance(0.1);
    EXPECT_FALSE(output.isRunning());
}

TEST_F(ElevenLabsSpeechEngineTest, APrefetchKeepsTheOutputOpen)
{
    serveSeconds(0.1);
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(2400));
    play(0.1);
    ASSERT_EQ(delegate.events.back(), "finish A");
    scheduler.advance(20.0);
    engine->prefetch({ u"Two." });
    // This is 60 s after the finish and 40 s after the prefetch, so the prefetch kept the output
    // open beyond the 30 s delay.
    scheduler.advance(40.0);
    EXPECT_TRUE(output.isRunning());
}

TEST_F(ElevenLabsSpeechEngineTest, APreviewStopsSpeechWithoutEvents)
{
    serveSeconds(1.0);
    engine->speak("A", u"One.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(24000));
    const QUrl first(QStringLiteral("https://storage.example/a.mp3"));
    const QUrl second(QStringLiteral("https://storage.example/b.mp3"));
    engine->playPreview(first);
    engine->playPreview(second);
    EXPECT_EQ(previews.played(), (std::vector<QUrl> { first, second }));
    EXPECT_FALSE(output.hasAudio());
    play(1.0);
    // The previews removed A's audio, so a full second of playing brings no finish.
    EXPECT_EQ(delegate.events, (Events { "start A" }));
}

// The prefetch cache, as the engine uses it.

TEST_F(ElevenLabsSpeechEngineTest, APrefetchedTextIsRequestedOncePerVoiceModelAndPace)
{
    // Four prefetches of one text give two requests. The repeat and the route change reuse the
    // first entry; the pace change makes a new one.
    serveSeconds(0.1);
    engine->prefetch({ u"Hello." });
    engine->prefetch({ u"Hello." });
    config->route = ElevenLabsRoute::premium(urlOf(server, "/relay"), QStringLiteral("relay-secret"));
    engine->prefetch({ u"Hello." }); // the route is not part of the key
    config->route = ElevenLabsRoute::ownKey(QStringLiteral("sk-key"));
    config->pace = PacePreset::Fast;
    engine->prefetch({ u"Hello." });
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].path, kStreamPath);
    EXPECT_EQ(server.requests()[1].path, kStreamPath) << "the entry of the first route was taken";
    // Prefetching alone opens the output.
    EXPECT_TRUE(output.isRunning());

    // Spoken, the cached stream is taken without a request; spoken again, it is asked for anew.
    engine->speak("A", u"Hello.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitForInput(2400));
    EXPECT_EQ(server.requests().size(), 2u);
    // The first speak took the entry out of the cache, so B must request again.
    engine->speak("B", u"Hello.", std::nullopt, 0.5f);
    EXPECT_TRUE(waitFor([&] { return server.requests().size() == 3; }));
}

TEST_F(ElevenLabsSpeechEngineTest, PrefetchedEntriesExpireAtEightSeconds)
{
    struct Case
    {
        double at;
        std::size_t requestsAfterSpeaking;
    };
    // At 7.9 s an entry is young enough to stay cached; at exactly 8.0 s it is expired.
    for (const Case c : { Case { 7.9, 2 }, Case { 8.0, 3 } }) {
        SCOPED_TRACE(c.at);
        // Each case gets a harness of its own, so the first case's cache and requests cannot
        // affect the second.
        OnlineSpeechHarness harness;
        harness.server.route("POST", kStreamPath, pcmReply(pcmBytes(2400)));
        harness.engine->prefetch({ u"Old." });
        harness.clock.set(c.at);
        harness.engine->prefetch({ u"New." }); // expires what is old enough
        ASSERT_TRUE(waitFor([&] { return harness.server.requests().size() == 2; }));
        harness.clock.set(20.0); // taking never looks at the age
        harness.engine->speak("A", u"Old.", std::nullopt, 0.5f);
        ASSERT_TRUE(waitFor([&] { return harness.delegate.has("start A"); }));
        // If kept, Old is taken from the cache (2 requests); if expired, it is requested again
        // (3).
        EXPECT_EQ(harness.server.requests().size(), c.requestsAfterSpeaking);
    }
}

TEST_F(ElevenLabsSpeechEngineTest, AFailedPrefetchedStreamIsTakenAndFailsItsUtterance)
{
    server.route("POST", kStreamPath, FakeReply::text(429, R"({"detail":{"message":"Too many"}})"));
    engine->prefetch({ u"Hello." });
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    engine->speak("A", u"Hello.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    // The failure comes from the cached stream's error, reported once A is spoken.
    EXPECT_EQ(failures[0].description, QStringLiteral("ElevenLabs: Too many"));
    // The failed entry was still taken, so no new request was made.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ElevenLabsSpeechEngineTest, APrefetchWithoutAConfigurationDoesNothing)
{
    config.reset();
    engine->prefetch({ u"Hello." });
    // Without a configuration a prefetch neither opens the output nor sends a request.
    EXPECT_TRUE(output.calls().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}
