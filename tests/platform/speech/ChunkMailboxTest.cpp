/*
 * Tests the mailbox that carries synthesis chunks from a producing thread to a taker. A put
 * reports whether the mailbox was empty and so needs a delivery. A take hands back everything
 * waiting, joining consecutive chunks of one sample rate into one. The chunk helper builds samples
 * that count up from a first value, so joined audio can be checked sample by sample against one
 * longer chunk.
 */
#include "speech/ChunkMailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace sayloft;

namespace {

// A chunk of `count` samples valued `first`, `first + 1`, … at `rate`, with words starting at `wordFrames`.
SynthesisChunk chunk(int first, int count, std::vector<std::int64_t> wordFrames = {}, bool isLast = false,
    int rate = 22050)
{
    SynthesisChunk c;
    c.audio.sampleRate = rate;
    for (int i = 0; i < count; ++i)
        c.audio.samples.push_back(static_cast<float>(first + i));
    for (std::int64_t frame : wordFrames)
        c.words.push_back({ frame, { frame, 1 } });
    c.isLast = isLast;
    return c;
}

} // namespace

TEST(ChunkMailboxTest, OnlyAPutIntoAnEmptyMailboxAsksForADelivery)
{
    ChunkMailbox mailbox;
    EXPECT_TRUE(mailbox.put(chunk(0, 2)));
    EXPECT_FALSE(mailbox.put(chunk(2, 2)));
    EXPECT_FALSE(mailbox.put(chunk(4, 2)));
    // The three puts come back as one joined chunk because all share the default rate of 22050;
    // the second take finds nothing.
    EXPECT_EQ(mailbox.take().size(), 1u);
    EXPECT_TRUE(mailbox.take().empty());
    EXPECT_TRUE(mailbox.put(chunk(6, 2))) << "taken: the next chunk needs a delivery of its own";
}

TEST(ChunkMailboxTest, JoinedChunksKeepEverySampleWordAndTheEnd)
{
    struct Case
    {
        std::string name;
        std::vector<SynthesisChunk> put;
        std::vector<SynthesisChunk> taken;
    };
    const Case cases[] = {
        { "audio and words in order", { chunk(0, 3, { 0 }), chunk(3, 2, { 3, 4 }), chunk(5, 1, {}, true) },
            { chunk(0, 6, { 0, 3, 4 }, true) } },
        { "a word without audio between", { chunk(0, 2), chunk(0, 0, { 2 }), chunk(2, 2) }, { chunk(0, 4, { 2 }) } },
        { "an empty chunk first takes the rate of the audio after it",
            { chunk(0, 0, { 0 }, false, 24000), chunk(0, 2, {}, false, 22050) }, { chunk(0, 2, { 0 }) } },
        { "audio at another rate stays apart", { chunk(0, 2, {}, false, 22050), chunk(0, 2, {}, false, 16000) },
            { chunk(0, 2, {}, false, 22050), chunk(0, 2, {}, false, 16000) } },
    };
    for (const Case& c : cases) {
        ChunkMailbox mailbox;
        for (const SynthesisChunk& put : c.put)
            mailbox.put(put);
        const std::vector<SynthesisChunk> taken = mailbox.take();
        // Sizes are asserted first so the index loop below never reads past either vector.
        ASSERT_EQ(taken.size(), c.taken.size()) << c.name;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].audio, c.taken[i].audio) << c.name;
            EXPECT_EQ(taken[i].words, c.taken[i].words) << c.name;
            EXPECT_EQ(taken[i].isLast, c.taken[i].isLast) << c.name;
        }
    }
}

TEST(ChunkMailboxTest, APutFromAnotherThreadIsNeverLostBetweenTakes)
{
    ChunkMailbox mailbox;
    constexpr int kChunks = 2000;
    // The producer puts 2000 one-sample chunks, only the last flagged as the end, while this
    // thread takes in a busy loop; a chunk lost or reordered between a put and a take would leave
    // the samples short or out of sequence.
    std::thread producer([&] {
        for (int i = 0; i < kChunks; ++i)
            mailbox.put(chunk(i, 1, {}, i == kChunks - 1));
    });
    std::vector<float> samples;
    bool ended = false;
    // Spins on take until the chunk flagged last has been seen.
    while (!ended) {
        for (const SynthesisChunk& taken : mailbox.take()) {
            samples.insert(samples.end(), taken.audio.samples.begin(), taken.audio.samples.end());
            ended = ended || taken.isLast;
        }
    }
    producer.join();
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kChunks));
    for (int i = 0; i < kChunks; ++i)
        ASSERT_EQ(samples[static_cast<std::size_t>(i)], static_cast<float>(i));
}
