/*
 * Checks the playback queue: frames pass unchanged at tempo one, tempo changes output length but
 * not the source seconds counted, other rates become 24000 a second without seams, and completions
 * come back through takeDue or clear.
 */
#include "audio/PlaybackQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

std::vector<float> tone(std::size_t frames, int sampleRate, double hertz = 220.0)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i]
            = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / sampleRate));
    return samples;
}

// Renders in blocks of `block` frames until the queue runs dry; returns every frame.
std::vector<float> renderAll(PlaybackQueue& queue, std::int64_t block = 480)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<std::size_t>(block));
    while (std::int64_t n = queue.render(buffer.data(), block))
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

void runAll(std::vector<PlaybackQueue::Completion> completions)
{
    for (auto& completion : completions)
        completion();
}

} // namespace

TEST(PlaybackQueueTest, PlaysAtTempoOneBitForBit)
{
    PlaybackQueue queue;
    std::vector<float> expected;
    // Each piece has its own pitch, and 333-frame blocks straddle every boundary, so a lost,
    // doubled or moved frame breaks the equality.
    for (std::size_t frames : { 1000u, 7u, 2400u }) {
        std::vector<float> samples = tone(frames, 24000, 440.0 + static_cast<double>(frames));
        expected.insert(expected.end(), samples.begin(), samples.end());
        queue.schedule({ samples, 24000 }, {});
    }
    EXPECT_EQ(renderAll(queue, 333), expected);
    // playedSeconds counts source frames: 3407 over 24000.
    EXPECT_DOUBLE_EQ(queue.playedSeconds(), static_cast<double>(expected.size()) / 24000.0);
}

TEST(PlaybackQueueTest, TempoChangesTheDurationNotTheAmountPlayed)
{
    struct Case
    {
        double tempo;
        double expectedSeconds;
    };
    // One second at tempo 1.25 takes 1/1.25 = 0.8 s of output, within 2%, while playedSeconds
    // still reaches 1.0.
    for (const Case& c : { Case { 1.25, 0.8 }, Case { 0.8, 1.25 }, Case { 2.0, 0.5 } }) {
        SCOPED_TRACE(c.tempo);
        PlaybackQueue queue;
        queue.setTempo(c.tempo);
        bool played = false;
        queue.schedule({ tone(24000, 24000), 24000 }, [&] { played = true; });
        const std::vector<float> out = renderAll(queue);
        EXPECT_NEAR(static_cast<double>(out.size()) / 24000.0, c.expectedSeconds, c.expectedSeconds * 0.02);
        EXPECT_NEAR(queue.playedSeconds(), 1.0, 1e-9);
        runAll(queue.takeDue());
        EXPECT_TRUE(played);
    }
}

TEST(PlaybackQueueTest, TempoBackToOneLetsOutWhatTheStretcherHeld)
{
    PlaybackQueue queue;
    queue.setTempo(1.5);
    queue.schedule({ tone(24000, 24000), 24000 }, {});
    std::vector<float> block(2400);
    // Some audio is held at tempo 1.5; going back to 1.0 must still let it all out, so the source
    // seconds reach 1.0 and nothing stays queued.
    ASSERT_EQ(queue.render(block.data(), 2400), 2400);
    queue.setTempo(1.0);
    renderAll(queue);
    EXPECT_NEAR(queue.playedSeconds(), 1.0, 1e-9);
    EXPECT_FALSE(queue.hasAudio());
}

TEST(PlaybackQueueTest, EachCompletionComesOnceInOrderDiscardedOnesIncluded)
{
    PlaybackQueue queue;
    std::string order;
    queue.schedule({ tone(2400, 24000), 24000 }, [&] { order += "a"; });
    queue.schedule({}, [&] { order += "m"; }); // a mark right after a
    queue.schedule({ tone(2400, 24000), 24000 }, [&] { order += "b"; });
    queue.schedule({ tone(2400, 24000), 24000 }, [&] { order += "c"; });

    std::vector<float> block(3600);
    queue.render(block.data(), 3600); // a and half of b
    runAll(queue.takeDue());
    // a ended inside the block and the empty mark right after it is due with it; b is not, and a
    // second takeDue adds nothing.
    EXPECT_EQ(order, "am");
    runAll(queue.takeDue());
    EXPECT_EQ(order, "am");

    // clear hands back the discarded b and c and resets playedSeconds; the queue is then empty, so
    // later calls give nothing.
    runAll(queue.clear());
    EXPECT_EQ(order, "ambc");
    EXPECT_EQ(queue.playedSeconds(), 0.0);
    queue.render(block.data(), 3600);
    runAll(queue.takeDue());
    runAll(queue.clear());
    EXPECT_EQ(order, "ambc");
}

TEST(PlaybackQueueTest, AMarkAfterEverythingPlayedIsDueAtOnce)
{
    PlaybackQueue queue;
    bool first = false;
    bool marked = false;
    // An empty buffer on an empty queue is due without any render.
    queue.schedule({}, [&] { first = true; });
    runAll(queue.takeDue());
    EXPECT_TRUE(first);

    queue.schedule({ tone(240, 24000), 24000 }, {});
    renderAll(queue);
    queue.schedule({}, [&] { marked = true; });
    runAll(queue.takeDue());
    EXPECT_TRUE(marked);
}

TEST(PlaybackQueueTest, ConvertsOtherRatesOnceAndWithoutSeams)
{
    const std::vector<float> speech = tone(22050, 22050);
    PlaybackQueue whole;
    whole.schedule({ speech, 22050 }, {});
    const std::vector<float> expected = renderAll(whole);
    // 22050 frames at 22050 Hz are one second, about 24000 frames once converted.
    EXPECT_NEAR(static_cast<double>(expected.size()), 24000.0, 2.0);

    // The same audio in uneven pieces, with marks between them, converts to the same frames.
    PlaybackQueue pieces;
    std::size_t at = 0;
    // Pieces of 1081, 1, 5000 and 9000 frames, then the last 6968, with marks between; matching
    // within 1e-6 means conversion carries on across pieces and marks.
    for (std::size_t size : { 1081u, 1u, 5000u, 9000u }) {
        pieces.schedule({ std::vector<float>(speech.begin() + at, speech.begin() + at + size), 22050 }, {});
        pieces.schedule({}, [] {});
        at += size;
    }
    pieces.schedule({ std::vector<float>(speech.begin() + at, speech.end()), 22050 }, {});
    const std::vector<float> joined = renderAll(pieces);
    ASSERT_EQ(joined.size(), expected.size());
    for (std::size_t i = 0; i < joined.size(); ++i)
        ASSERT_NEAR(joined[i], expected[i], 1e-6) << "frame " << i;
}

TEST(PlaybackQueueTest, IgnoresATempoThatIsNotANumberAndLimitsTheRest)
{
    PlaybackQueue queue;
    queue.setTempo(1.25);
    // NaN keeps the previous tempo; other values are clamped to between 1/32 and 32.
    queue.setTempo(std::nan(""));
    EXPECT_EQ(queue.tempo(), 1.25);
    queue.setTempo(1000.0);
    EXPECT_EQ(queue.tempo(), 32.0);
    queue.setTempo(0.0);
    EXPECT_EQ(queue.tempo(), 1.0 / 32.0);
}
