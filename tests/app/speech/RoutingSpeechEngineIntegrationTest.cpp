// A reading session over the routing engine, with the system voice on the real espeak-ng rendering
// into a fake output and the online voice against the fake server.
#include "speech/RoutingSpeechEngine.h"

#include "OnlineSpeechHarness.h"
#include "ReadingSession.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/SystemSpeechEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sayloft;
using namespace sayloft::test;
using namespace std::chrono_literals;

namespace {

// Sits between an engine and its delegate, recording the ids handed over and the events coming back.
class Tap final : public SpeechSynthesizing, public SpeechSynthesizerDelegate
{
public:
    // The tap makes itself the inner engine's delegate, so every event the inner engine sends
    // passes through it on its way out.
    explicit Tap(std::shared_ptr<SpeechSynthesizing> inner)
        : m_inner(std::move(inner))
    {
        m_inner->setDelegate(this);
    }
    ~Tap() override
    {
        // Detaches only if still the delegate, so a delegate set later by someone else is left in
        // place.
        if (m_inner->delegate() == this)
            m_inner->setDelegate(nullptr);
    }

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override
    {
        // The id is recorded before forwarding, so the order of handovers is kept even if the
        // inner engine calls back at once.
        spoken.push_back(id);
        m_inner->speak(id, text, voiceIdentifier, rate);
    }
    void pause() override { m_inner->pause(); }
    void resume() override { m_inner->resume(); }
    void stopImmediately() override { m_inner->stopImmediately(); }

    void speechDidStart(const std::string& id) override
    {
        // Only starts are recorded; the other events are just passed on when a delegate is set.
        starts.push_back(id);
        if (m_delegate)
            m_delegate->speechDidStart(id);
    }
    void speechDidFinish(const std::string& id) override
    {
        if (m_delegate)
            m_delegate->speechDidFinish(id);
    }
    void speechDidCancel(const std::string& id) override
    {
        if (m_delegate)
            m_delegate->speechDidCancel(id);
    }
    void speechWillSpeak(const std::string& id, Utf16Range range) override
    {
        if (m_delegate)
            m_delegate->speechWillSpeak(id, range);
    }

    std::vector<std::string> spoken;
    std::vector<std::string> starts;

private:
    std::shared_ptr<SpeechSynthesizing> m_inner;
    SpeechSynthesizerDelegate* m_delegate = nullptr;
};

ReadingPayload payloadOf(const std::vector<std::u16string>& texts)
{
    // Each text becomes one body block, numbered from 0 in the given order.
    ReadingPayload payload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, {}, AnchorPrecision::Word,
        ConfidenceCategory::High, false, false, std::nullopt };
    std::int64_t order = 0;
    for (const std::u16string& text : texts)
        payload.blocks.push_back(makeBlock(text, BlockRole::Body, std::nullopt, order++));
    return payload;
}

class RoutingSpeechEngineIntegrationTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    RoutingSpeechEngineIntegrationTest()
    {
        systemOutput.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
        output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
        // The router is always told to use the online voice, so any speech from the system voice
        // comes from a fallback.
        router->setUseEleven([] { return true; });
        router->setOnFallback([this](QString reason, std::exception_ptr) { fallbacks.push_back(reason); });
        session.setOnStateChange([this](const SessionState& state) { states.push_back(state); });
    }
    // Clears the session tap's delegate before the members are torn down, so no event is forwarded
    // into a session being destroyed.
    ~RoutingSpeechEngineIntegrationTest() override { sessionTap->setDelegate(nullptr); }

    // Reads the payload as the coordinator does: a new reading, the prefetch of its first utterances
    // when asked for, then the start; returns once it has completed (false: it did not in time).
    bool read(const ReadingPayload& payload, bool prefetch)
    {
        const std::int64_t generation = session.beginPreparing();
        if (prefetch)
            engine->prefetch(ReadingSession::leadingUtterances(payload, 2, std::nullopt));
        session.start(payload, generation, false);
        // The wait is bounded in real time because espeak-ng and the fake server run for real.
        return QTest::qWaitFor([&] { return session.state().kind() == SessionState::Kind::Completed; }, 20000);
    }

    // Every utterance the session handed over started exactly once, under its own id.
    void expectEachStartedOnce() const
    {
        ASSERT_FALSE(sessionTap->spoken.empty());
        std::vector<std::string> starts = sessionTap->starts;
        std::vector<std::string> spoken = sessionTap->spoken;
        // Sorting compares the two lists as multisets: a missing start or a doubled start makes
        // them differ.
        std::sort(starts.begin(), starts.end());
        std::sort(spoken.begin(), spoken.end());
        EXPECT_EQ(starts, spoken);
    }

    const std::vector<std::string> kPreferred { "en-US" };
    EspeakSynthesizer synth { [this] { return kPreferred; } };
    FakeAudioOutput systemOutput { clock };
    std::shared_ptr<SystemSpeechEngine> system
        = std::make_shared<SystemSpeechEngine>(synth, systemOutput, [this] { return kPreferred; });
    // The chain runs session → sessionTap → router, which leads to systemTap → system or to the
    // online engine. Each member is built from the one declared before it.
    std::shared_ptr<Tap> systemTap = std::make_shared<Tap>(system);
    std::shared_ptr<RoutingSpeechEngine> router = std::make_shared<RoutingSpeechEngine>(systemTap, engine);
    std::shared_ptr<Tap> sessionTap = std::make_shared<Tap>(router);
    ReadingSession session { sessionTap, 1, clock };
    std::vector<QString> fallbacks;
    std::vector<SessionState> states;
    const ReadingPayload payload = payloadOf({ u"One two.", u"Three four.", u"Five six." });
};

} // namespace

TEST_F(RoutingSpeechEngineIntegrationTest, ARejectedKeyFallsBackOnceAndTheSystemVoiceReadsEveryUtterance)
{
    server.route("POST", kStreamPath, FakeReply::text(401, R"({"detail":"invalid key"})"));
    ASSERT_TRUE(read(payload, true));

    // A rejected key falls back exactly once, even though the prefetch and three utterances all
    // reached the server.
    EXPECT_EQ(fallbacks, (std::vector<QString> { u"ElevenLabs rejected the API key"_qs }));
    EXPECT_EQ(sessionTap->spoken.size(), 3u);
    EXPECT_EQ(systemTap->spoken, sessionTap->spoken) << "the same ids, in order, from the system voice";
    expectEachStartedOnce();
    EXPECT_EQ(states.back(), SessionState::completed(payload.naturalEndReason()));
    // The online output never received audio. The system output received more than 12000 samples,
    // half a second at 24000 Hz.
    EXPECT_TRUE(output.input().empty());
    EXPECT_GT(systemOutput.output().size(), 24000u / 2);
}

// The fallback itself closes nothing; the online output closes 30 s after speech stops.
TEST_F(RoutingSpeechEngineIntegrationTest, TheOnlineOutputClosesThirtySecondsAfterSpeechStops)
{
    server.route("POST", kStreamPath, FakeReply::text(401, "{}"));
    ASSERT_TRUE(read(payload, true));
    ASSERT_EQ(fallbacks.size(), 1u);
    ASSERT_TRUE(output.isRunning()) << "the prefetch opened it";
    // The fallback alone does not start the idle countdown, so the output stays open past the
    // delay.
    scheduler.advance(ElevenLabsSpeechEngine::kIdleStopDelay + 1.0);
    EXPECT_TRUE(output.isRunning());

    // Beginning a new reading starts the countdown, and the output closes exactly kIdleStopDelay
    // later.
    session.beginPreparing();
    scheduler.advance(ElevenLabsSpeechEngine::kIdleStopDelay - 0.1);
    EXPECT_TRUE(output.isRunning());
    scheduler.advance(0.1);
    EXPECT_FALSE(output.isRunning());
}

TEST_F(RoutingSpeechEngineIntegrationTest, AStreamThatBreaksOffEndsItsUtteranceAndTheNextPlaysOnline)
{
    // A second session, built with 0 where the fixture's has 1, reads the same chain.
    ReadingSession oneAtATime(sessionTap, 0, clock);
    oneAtATime.setOnStateChange([this](const SessionState& state) { states.push_back(state); });
    // The first utterance gets one chunk and a dropped connection; every later one its whole audio.
    server.route("POST", kStreamPath, pcmReply(pcmBytes(3000), 3000, 1ms, FakeReply::Ending::Dropped));
    // After the first request, every later one gets 0.2 s of audio, which is 9600 bytes.
    const auto reroute = whenRequested(
        server, 1, [this] { server.route("POST", kStreamPath, pcmReply(pcmBytes(pcmByteCount(0.2)))); });
    const ReadingPayload twoBlocks = payloadOf({ u"One two.", u"Three four." });

    const std::int64_t generation = oneAtATime.beginPreparing();
    oneAtATime.start(twoBlocks, generation, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return oneAtATime.state().kind() == SessionState::Kind::Completed; }, 20000));

    // A broken stream is not a fallback: the system voice spoke nothing.
    EXPECT_TRUE(fallbacks.empty());
    EXPECT_TRUE(systemTap->spoken.empty());
    EXPECT_EQ(sessionTap->spoken.size(), 2u);
    expectEachStartedOnce();
    EXPECT_EQ(states.back(), SessionState::completed(twoBlocks.naturalEndReason()));
    // The 1200 frames are the first 2400-byte chunk of the broken stream; its other 600 bytes
    // never reach the output. The 0.2 s reply adds 4800 frames.
    EXPECT_EQ(inputFrames(), 1200 + static_cast<std::int64_t>(0.2 * 24000));
    // Two requests in all: the broken utterance is not requested again.
    EXPECT_EQ(streamRequests(), 2u);
}
