/*
 * Tests the fake synthesizer, which runs on a ManualClock: renderings queue, and their planned
 * chunks come out one after another as the clock advances, each taking the set render time. Log
 * writes each delivery with the rendering's name and the clock's time, so both order and timing
 * are checked as one list of strings.
 */
#include "speech/FakeSpeechSynthesizer.h"

#include "Clock.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// Which rendering each delivered chunk belonged to, and when it came.
struct Log
{
    std::vector<std::string> entries;
    ManualClock* clock = nullptr;
    SpeechSynthesizer::ChunkHandler handler(const std::string& name)
    {
        // The handler keeps a pointer to this Log, so the Log must outlive every rendering that
        // uses it.
        return [this, name](SynthesisChunk chunk) {
            entries.push_back(name + (chunk.isLast ? " end" : " chunk") + " @" + std::to_string(clock->now()));
        };
    }
};

} // namespace

TEST(FakeSpeechSynthesizerTest, RendersOneAfterAnotherOnTheClock)
{
    ManualClock clock;
    FakeSpeechSynthesizer synth(clock);
    synth.setRenderSeconds(1.0);
    Log log { {}, &clock };
    QObject context;
    synth.render({ u"one two", std::nullopt, 0.5f }, &context, log.handler("a"));
    synth.render({ u"three", std::nullopt, 0.5f }, &context, log.handler("b"));
    // Nothing is due at time 0, since each chunk takes a second.
    EXPECT_EQ(synth.deliverDue(), 0u);
    // At one second a chunk, "one two" makes three chunks due at 1, 2 and 3, and "b" starts after
    // them; by 4.5 only b's first chunk is due, so the synthesizer is not idle.
    synth.advance(4.5);
    EXPECT_EQ(log.entries,
        (std::vector<std::string> {
            "a chunk @1.000000", "a chunk @2.000000", "a end @3.000000", "b chunk @4.000000" }));
    EXPECT_FALSE(synth.isIdle());
    EXPECT_DOUBLE_EQ(clock.now(), 4.5);
}

TEST(FakeSpeechSynthesizerTest, StandardPlanMarksEachWordAtItsFirstFrame)
{
    // Words are split at white space: "hé" covers units 2 and 3, and the emoji with x covers units
    // 5 to 7, the emoji being two units. The second word starts at frame 2400, after the first
    // chunk's 2400 samples, and the third chunk is the last.
    const FakeSpeechSynthesizer::Plan plan = FakeSpeechSynthesizer::standardPlan(u"  h\u00e9 \U0001F600x ");
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].chunk.words, (std::vector<WordMark> { { 0, { 2, 2 } } }));
    EXPECT_EQ(plan[1].chunk.words, (std::vector<WordMark> { { 2400, { 5, 3 } } }));
    EXPECT_EQ(plan[1].chunk.audio.samples.size(), 2400u);
    EXPECT_TRUE(plan[2].chunk.isLast);
}

TEST(FakeSpeechSynthesizerTest, ResolvesVoicesCancelsAndDropsWhatAGoneContextWouldGet)
{
    ManualClock clock;
    FakeSpeechSynthesizer synth(clock);
    synth.setVoices({ { "v/en", "English", "en-GB", "Default" }, { "v/fr", "French", "fr-FR", "Default" } }, "v/en");
    Log log { {}, &clock };
    QObject kept;
    auto gone = std::make_unique<QObject>();
    // v/fr is listed and kept, while the unknown v/xx and the missing voice both resolve to the
    // default v/en. The cancelled rendering and the one whose context is destroyed are still
    // recorded but deliver nothing, so only kept's two chunks arrive, both at 0 with no render
    // time set.
    const auto cancelled = synth.render({ u"a", std::string("v/fr"), 0.5f }, &kept, log.handler("cancelled"));
    synth.render({ u"b", std::string("v/xx"), 0.5f }, gone.get(), log.handler("gone"));
    synth.render({ u"c", std::nullopt, 0.5f }, &kept, log.handler("kept"));
    synth.cancel(cancelled);
    gone.reset();
    synth.deliverDue();
    EXPECT_EQ(log.entries, (std::vector<std::string> { "kept chunk @0.000000", "kept end @0.000000" }));
    ASSERT_EQ(synth.requests().size(), 3u);
    EXPECT_EQ(synth.requests()[0].voice, "v/fr");
    EXPECT_TRUE(synth.requests()[0].cancelled);
    EXPECT_EQ(synth.requests()[1].voice, "v/en");
    EXPECT_EQ(synth.requests()[2].voice, "v/en");
    EXPECT_TRUE(synth.isIdle());
}
