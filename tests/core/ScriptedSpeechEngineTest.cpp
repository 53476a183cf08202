#include "ScriptedSpeechEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sayloft;
using sayloft::test::ScriptedSpeechEngine;

namespace {

// Writes every delegate call as one line, with the time it arrived.
class RecordingDelegate final : public SpeechSynthesizerDelegate
{
public:
    explicit RecordingDelegate(const Clock& clock)
        : m_clock(clock)
    {
    }
    void speechDidStart(const std::string& id) override { add("start " + id); }
    void speechDidFinish(const std::string& id) override { add("finish " + id); }
    void speechDidCancel(const std::string& id) override { add("cancel " + id); }
    void speechWillSpeak(const std::string& id, Utf16Range r) override
    {
        add("word " + id + " " + std::to_string(r.location) + "+" + std::to_string(r.length));
    }

    std::vector<std::string> lines;

private:
    void add(std::string line) { lines.push_back(std::move(line) + " @" + std::to_string(int(m_clock.now() * 10))); }
    const Clock& m_clock;
};

class ScriptedSpeechEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.setDelegate(&delegate); }

    ManualClock clock;
    ScriptedSpeechEngine engine { clock };
    RecordingDelegate delegate { clock };
};

TEST_F(ScriptedSpeechEngineTest, CallbacksWaitForTheNextTurn)
{
    engine.speak("A", u"Hi \U0001F600 there you", std::nullopt, 0.5f);
    engine.speak("B", u"Next.", std::string("v1"), 0.6f);
    engine.startHead(0.5);
    engine.willSpeakWord(1, 0.5);
    engine.willSpeakWord(7); // no such word
    engine.finishHead(1.0);
    engine.startHead();
    EXPECT_TRUE(delegate.lines.empty());
    EXPECT_EQ(engine.headId(), "B");
    EXPECT_EQ(clock.now(), 0.0);

    EXPECT_EQ(engine.deliverPending(), 4u);
    EXPECT_EQ(
        delegate.lines, (std::vector<std::string> { "start A @5", "word A 6+5 @10", "finish A @20", "start B @20" }));
    EXPECT_EQ(engine.deliverPending(), 0u);
    EXPECT_EQ(engine.transcript(), "speak(Hi \xF0\x9F\x98\x80 there you) speak(Next.)");
    EXPECT_EQ(engine.calls()[1],
        (ScriptedSpeechEngine::Call { ScriptedSpeechEngine::Call::Kind::Speak, "B", u"Next.", "v1", 0.6f }));
}

TEST_F(ScriptedSpeechEngineTest, StopDropsEverythingAndEndsAPause)
{
    engine.speak("A", u"One.", std::nullopt, 0.5f);
    engine.speak("B", u"Two.", std::nullopt, 0.5f);
    engine.startHead();
    engine.pause();
    EXPECT_TRUE(engine.isPaused());
    engine.stopImmediately();
    EXPECT_FALSE(engine.isPaused());
    EXPECT_TRUE(engine.held().empty());
    EXPECT_EQ(engine.maxHeld(), 2u);
    engine.sendCancel("B"); // a late callback still arrives
    engine.deliverPending();
    EXPECT_EQ(delegate.lines, (std::vector<std::string> { "start A @0", "cancel B @0" }));
    EXPECT_EQ(engine.transcript(), "speak(One.) speak(Two.) pause stop");
    EXPECT_EQ(engine.speakAll(), 0u);
}

} // namespace
