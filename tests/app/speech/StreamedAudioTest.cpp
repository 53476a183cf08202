/*
 * Tests a handle on one streamed speech request. It collects PCM chunks from a fake server, ends
 * with or without an error, and calls its change callback for each new chunk and once more at the
 * end. The fixture starts every stream for "Hello." with the harness config, streaming client and
 * clock, and waits on isDone. The cases cover a full run, a rejected request, a cancel, and a
 * handle released mid-stream.
 */
#include "speech/StreamedAudio.h"

#include "Json.h"
#include "OnlineSpeechHarness.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;
using namespace std::chrono_literals;

namespace {

class StreamedAudioTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    std::shared_ptr<StreamedAudio> start() { return StreamedAudio::start(u"Hello."_qs, *config, streaming, clock); }

    static bool waitForEnd(const StreamedAudio& audio)
    {
        return waitFor([&] { return audio.isDone(); });
    }
};

} // namespace

TEST_F(StreamedAudioTest, CollectsTheChunksInOrderAndTellsEachChange)
{
    clock.set(3.5);
    server.route("POST", kStreamPath, pcmReply(pcmBytes(7201), 1000, 1ms));
    const auto audio = start();
    // createdAt holds the clock's time when the stream started, 3.5 here.
    EXPECT_EQ(audio->createdAt(), 3.5);
    EXPECT_FALSE(audio->isDone());
    std::vector<std::pair<std::size_t, bool>> changes; // chunks held and the end, at each change
    audio->setOnChange([&] { changes.emplace_back(audio->chunks().size(), audio->isDone()); });

    ASSERT_TRUE(waitForEnd(*audio));
    EXPECT_FALSE(audio->error());
    // Two changes bring a chunk each; the end comes as a third change with no new chunk.
    EXPECT_EQ(changes, (std::vector<std::pair<std::size_t, bool>> { { 1, false }, { 2, false }, { 2, true } }));
    // 7201 bytes give 3600 two-byte frames at 24000 per second, 0.15 s.
    EXPECT_EQ(audio->receivedSeconds(), 3600.0 / 24000.0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(Json::parse(server.requests()[0].body)->at("voice_settings").at("speed"), 1.0);
}

TEST_F(StreamedAudioTest, AFailedRequestEndsTheStreamWithItsError)
{
    server.route("POST", kStreamPath, FakeReply::text(401, "{}"));
    const auto audio = start();
    int changes = 0;
    audio->setOnChange([&] { ++changes; });
    ASSERT_TRUE(waitForEnd(*audio));
    EXPECT_EQ(ElevenLabsStreaming::errorDescription(audio->error()), u"ElevenLabs rejected the API key"_qs);
    EXPECT_FALSE(ElevenLabsStreaming::isCancellation(audio->error()));
    EXPECT_TRUE(audio->chunks().empty());
    // A rejected request changes once, at its end, and holds no chunks.
    EXPECT_EQ(changes, 1);
}

TEST_F(StreamedAudioTest, ACancelledStreamEndsWithTheCancellation)
{
    // A stalled ending keeps the stream open after its audio, so only the cancel can end it.
    server.route("POST", kStreamPath, pcmReply(pcmBytes(2400), 0, 1ms, FakeReply::Ending::Stalled));
    const auto audio = start();
    ASSERT_TRUE(waitFor([&] { return !audio->chunks().empty(); }));
    audio->cancel();
    ASSERT_TRUE(waitForEnd(*audio));
    EXPECT_TRUE(ElevenLabsStreaming::isCancellation(audio->error()));
    // The chunk received before the cancel is kept.
    EXPECT_EQ(audio->chunks().size(), 1u);
}

TEST_F(StreamedAudioTest, AStreamNobodyHoldsRunsToItsEndAndIsDropped)
{
    server.route("POST", kStreamPath, pcmReply(pcmBytes(12000), 2400, 1ms));
    std::weak_ptr<StreamedAudio> watch;
    {
        const auto audio = start();
        watch = audio;
        ASSERT_TRUE(waitFor([&] { return !audio->chunks().empty(); }));
    }
    // Dropping the last shared_ptr destroys the handle while its request is still running.
    EXPECT_TRUE(watch.expired());
    // Its later chunks and its end find nothing to fill; the request was not cancelled.
    ASSERT_TRUE(waitForStreamsDone(1));
    // The log shows all 12000 bytes were received, with the request running to its end.
    EXPECT_EQ(logger.messages("elevenlabs").back(), "stream: done in 0 ms, 12000 bytes");
}
