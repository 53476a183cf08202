/*
 * Tests a router that hands each utterance either to a scripted system engine or to the online
 * engine talking to a fake server. It asks the useEleven callback on every speak to choose. The
 * fixture makes a recording session the router's delegate and keeps each fallback reason it
 * reports. Tests drive the system side by hand with startHead, finishHead and deliverPending, and
 * the online side by letting the server answer and playing frames. After an online failure the
 * system engine keeps the rest of the reading until a stop clears the fallback.
 */
#include "speech/RoutingSpeechEngine.h"

#include "OnlineSpeechHarness.h"
#include "ScriptedSpeechEngine.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Call = ScriptedSpeechEngine::Call;
using Events = std::vector<std::string>;

// The router between a scripted system engine and the online engine against the fake server.
class RoutingSpeechEngineTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    RoutingSpeechEngineTest()
    {
        router.setDelegate(&session);
        // The callback is read at each speak, so flipping useEleven mid-test moves only the
        // utterances spoken after the flip.
        router.setUseEleven([this] { return useEleven; });
        router.setOnFallback([this](QString reason, std::exception_ptr error) {
            fallbacks.push_back(reason);
            // Each reported reason must equal the description errorDescription gives for the error
            // passed with it, or the test fails from inside the callback.
            EXPECT_EQ(ElevenLabsStreaming::errorDescription(error), reason);
        });
    }

    // Answers any stream request with 2400 bytes of PCM; tests expecting a rejection route their
    // own reply instead.
    void serveAudio() { server.route("POST", kStreamPath, pcmReply(pcmBytes(2400))); }

    std::shared_ptr<ScriptedSpeechEngine> system = std::make_shared<ScriptedSpeechEngine>(clock);
    RoutingSpeechEngine router { system, engine };
    RecordingDelegate session;
    bool useEleven = true;
    std::vector<QString> fallbacks;
};

// Builds the Call the scripted engine records for a speak, so a whole call list, voices and rates
// included, compares in one expectation.
Call speakCall(std::string id, std::u16string text, std::optional<std::string> voice, float rate)
{
    return Call { Call::Kind::Speak, std::move(id), std::move(text), std::move(voice), rate };
}

} // namespace

TEST_F(RoutingSpeechEngineTest, WithoutTheOnlineVoiceEverythingGoesToTheSystemEngine)
{
    useEleven = false;
    router.speak("A", u"One.", std::string("v1"), 0.5f);
    router.speak("B", u"Two.", std::nullopt, 0.6f);
    EXPECT_EQ(system->calls(),
        (std::vector<Call> { speakCall("A", u"One.", "v1", 0.5f), speakCall("B", u"Two.", std::nullopt, 0.6f) }));
    system->startHead();
    system->finishHead();
    // B was queued but never started, so only A's start and finish reach the session.
    system->deliverPending();
    EXPECT_EQ(session.events, (Events { "start A", "finish A" }));
    EXPECT_FALSE(router.fallbackThisReading());
    EXPECT_FALSE(router.fallbackReason());
    // Lets queued network work run first, so the empty request list shows nothing was sent online.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RoutingSpeechEngineTest, TurningTheOnlineVoiceOffMidReadingSendsOnlyLaterUtterancesToTheSystem)
{
    serveAudio();
    router.speak("A", u"One.", std::nullopt, 0.5f);
    useEleven = false;
    router.speak("B", u"Two.", std::nullopt, 0.5f);
    // A was handed to the online engine before the switch, so only B reaches the system engine.
    EXPECT_EQ(system->spokenIds(), (std::vector<std::string> { "B" }));
    // The online engine goes on with what it holds.
    ASSERT_TRUE(waitFor([&] {
        play(0.05);
        return session.has("finish A");
    }));
    EXPECT_EQ(session.events, (Events { "start A", "finish A" }));
    EXPECT_TRUE(fallbacks.empty());
}

TEST_F(RoutingSpeechEngineTest, AnOnlineFailureFallsBackOnceWithTheSameIdsAndTheLatestVoice)
{
    // Both requests are in before the first answer, which makes the engine give up the second.
    FakeReply rejected = FakeReply::text(401, "{}");
    rejected.awaitsRequests = 2;
    server.route("POST", kStreamPath, rejected);
    router.speak("A", u"One.", std::string("v1"), 0.5f);
    router.speak("B", u"Two.", std::string("v2"), 0.6f);
    ASSERT_TRUE(waitFor([&] { return !fallbacks.empty(); }));
    EXPECT_EQ(fallbacks, (std::vector<QString> { QStringLiteral("ElevenLabs rejected the API key") }));
    EXPECT_TRUE(router.fallbackThisReading());
    EXPECT_EQ(router.fallbackReason(), QStringLiteral("ElevenLabs rejected the API key"));
    // Both utterances are replayed under their own ids, but each with v2 and 0.6, the voice and
    // rate of the latest speak rather than the ones they were given.
    EXPECT_EQ(system->calls(),
        (std::vector<Call> { speakCall("A", u"One.", "v2", 0.6f), speakCall("B", u"Two.", "v2", 0.6f) }));

    // The rest of the reading stays with the system voice, and its events reach the session.
    router.speak("C", u"Three.", std::string("v3"), 0.7f);
    EXPECT_EQ(system->spokenIds(), (std::vector<std::string> { "A", "B", "C" }));
    system->startHead();
    system->deliverPending();
    // Only A was started, so the session has its start alone; B waits in the scripted engine.
    EXPECT_EQ(session.events, (Events { "start A" }));
    QCoreApplication::processEvents();
    // C never went online: the server still saw just the two failed requests, and they gave a
    // single fallback.
    EXPECT_EQ(streamRequests(), 2u);
    EXPECT_EQ(fallbacks.size(), 1u);
}

// The system engine hears of the paragraphs whose sentences it speaks; while the online voice
// speaks them, of none, so that utterances handed back by a fallback are not taken for the
// sentences of a later paragraph.
TEST_F(RoutingSpeechEngineTest, TheSystemEngineHearsOfTheParagraphsItSpeaks)
{
    serveAudio();
    router.beginParagraph(u"Online one. Online two.");
    router.speak("A", u"Online one.", std::nullopt, 0.5f);
    useEleven = false;
    router.beginParagraph(u"Local one. Local two.");
    router.speak("B", u"Local one.", std::nullopt, 0.5f);
    router.speak("C", u"Local two.", std::nullopt, 0.5f);
    EXPECT_EQ(system->spokenIds(), (std::vector<std::string> { "B", "C" }));
    EXPECT_EQ(system->paragraphOfEachSpoken(),
        (std::vector<std::u16string> { u"Local one. Local two.", u"Local one. Local two." }));
    // Two beginParagraph calls were made, the first while online, and the count is two. The system
    // engine hears of every paragraph; E below shows it hears an empty text for the online one.
    EXPECT_EQ(system->paragraphsTold(), 2u);

    useEleven = true;
    router.beginParagraph(u"Online three.");
    router.speak("D", u"Online three.", std::nullopt, 0.5f);
    EXPECT_EQ(system->paragraphsTold(), 3u);
    EXPECT_EQ(system->spokenIds().size(), 2u);
    // Handed back now, it would stand alone.
    useEleven = false;
    router.speak("E", u"Later.", std::nullopt, 0.5f);
    EXPECT_EQ(system->paragraphOfEachSpoken().back(), u"");
}

TEST_F(RoutingSpeechEngineTest, AStopEndsTheFallbackAndTheNextReadingGoesOnline)
{
    server.route("POST", kStreamPath, FakeReply::text(401, "{}"));
    router.speak("A", u"One.", std::nullopt, 0.5f);
    // A plain 401, with no wait for more requests, fails A at once and starts the fallback.
    ASSERT_TRUE(waitFor([&] { return router.fallbackThisReading(); }));

    router.stopImmediately();
    // The stop clears both the fallback flag and its reason, and is passed on to the system
    // engine.
    EXPECT_FALSE(router.fallbackThisReading());
    EXPECT_FALSE(router.fallbackReason());
    EXPECT_EQ(system->calls().back().kind, Call::Kind::StopImmediately);
    system->deliverPending();
    QCoreApplication::processEvents();
    // Nothing reaches the session after the stop, even with pending deliveries flushed and the
    // event loop run.
    EXPECT_TRUE(session.events.empty());

    serveAudio();
    router.speak("B", u"Two.", std::nullopt, 0.5f);
    ASSERT_TRUE(waitFor([&] {
        play(0.05);
        return session.has("finish B");
    }));
    // The system engine still has only A; B streamed online, so the stop ended the fallback.
    EXPECT_EQ(system->spokenIds(), (std::vector<std::string> { "A" }));
}

TEST_F(RoutingSpeechEngineTest, PauseAndResumeReachBothEngines)
{
    useEleven = false;
    router.speak("A", u"One.", std::nullopt, 0.5f);
    router.pause();
    router.resume();
    // Pause and resume go to the system engine in call order after the speak.
    EXPECT_EQ(system->transcript(), "speak(One.) pause resume");
    // The idle online engine only notes the pause: nothing is played there.
    EXPECT_EQ(output.calls(), (std::vector<std::string> { "pause" }));
}

TEST_F(RoutingSpeechEngineTest, EventsAfterTheSessionLeftAreDropped)
{
    useEleven = false;
    router.speak("A", u"One.", std::nullopt, 0.5f);
    router.setDelegate(nullptr);
    system->startHead();
    system->finishHead();
    // Both of A's events are still delivered by the scripted engine, but with no delegate set the
    // router passes neither on.
    EXPECT_EQ(system->deliverPending(), 2u);
    EXPECT_TRUE(session.events.empty());
}
