#include "speech/DispatcherSpeechEngine.h"

#include "OnlineSpeechHarness.h"
#include "ScriptedSpeechEngine.h"
#include "speech/FakeSpeechService.h"
#include "speech/RoutingSpeechEngine.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Kind = ServiceEvent::Kind;
using Events = std::vector<std::string>;

const ServiceVoice kFestival { "festival", "cmu_us_slt_arctic_hts", "en-US", "none" };
const ServiceVoice kFestivalSpanish { "festival", "el_diphone", "es", "none" };
const ServiceVoice kModuleEspeak { "espeak-ng", "English (America)", "en-US", "none" };
const std::string kFestivalId = "speechd:festival:cmu_us_slt_arctic_hts";

// The router over a scripted system engine, the online engine (never used here) and the service
// engine on a scripted service, all on one manual clock.
class DispatcherSpeechEngineTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    DispatcherSpeechEngineTest()
    {
        service.setVoices({ kModuleEspeak, kFestival, kFestivalSpanish });
        service.setState(SpeechServiceState::Running);
        // Reached already, as when its voices were listed.
        dispatcher->reachOnce();
        route(router);
    }

    void route(RoutingSpeechEngine& routing)
    {
        routing.setDelegate(&session);
        routing.setUseEleven([] { return false; });
        routing.setOnServiceFallback([this](QString reason) { told.push_back(reason.toStdString()); });
    }

    // The message the service was last given, and its id.
    const FakeSpeechService::Said& last() const { return service.said().back(); }
    void settle() { QCoreApplication::processEvents(); }

    FakeSpeechService service;
    std::shared_ptr<ScriptedSpeechEngine> system = std::make_shared<ScriptedSpeechEngine>(clock);
    std::shared_ptr<DispatcherSpeechEngine> dispatcher
        = std::make_shared<DispatcherSpeechEngine>(service, scheduler, clock);
    RoutingSpeechEngine router { system, engine, dispatcher };
    RecordingDelegate session;
    std::vector<std::string> told;
};

} // namespace

// Reaching the service may start it, a process of its own, which a user who never picks one of its
// voices does not need: nothing reaches it at the start, and a list of voices reaches it once in
// the run (an outage is mended by the next reading).
TEST_F(DispatcherSpeechEngineTest, LeavesTheServiceAloneUntilAListOfVoicesNeedsIt)
{
    FakeSpeechService absent;
    DispatcherSpeechEngine later(absent, scheduler, clock);
    settle();
    EXPECT_TRUE(absent.calls().empty()) << "not at the start";
    later.reachOnce();
    later.reachOnce();
    EXPECT_EQ(absent.calls(), std::vector<std::string> { "connect" });
    absent.setState(SpeechServiceState::Dead);
    later.reachOnce();
    EXPECT_EQ(absent.calls(), std::vector<std::string> { "connect" });
}

// The first reading with one of its voices reaches the service not reached yet and waits for it to
// start; where it cannot start, the reading goes on with the system voice and says why.
TEST_F(DispatcherSpeechEngineTest, TheFirstReadingWithAServiceVoiceWaitsForTheServiceToStart)
{
    for (const bool starts : { true, false }) {
        SCOPED_TRACE(starts ? "the service starts" : "no service to start");
        system->clearCalls();
        told.clear();
        FakeSpeechService absent;
        absent.setVoices({ kFestival });
        absent.setStateOnConnect(starts ? SpeechServiceState::Starting : SpeechServiceState::Absent);
        auto later = std::make_shared<DispatcherSpeechEngine>(absent, scheduler, clock);
        RoutingSpeechEngine routing { system, engine, later };
        route(routing);
        routing.speak("A", u"One.", kFestivalId, 0.5f);
        ASSERT_FALSE(absent.calls().empty());
        EXPECT_EQ(absent.calls().front(), "connect");
        if (starts) {
            EXPECT_TRUE(system->calls().empty());
            EXPECT_TRUE(told.empty());
            absent.setState(SpeechServiceState::Running);
            ASSERT_EQ(absent.said().size(), 1u);
            EXPECT_EQ(absent.said()[0].message.voice, kFestival.name);
        } else {
            EXPECT_EQ(system->calls().size(), 1u);
            EXPECT_EQ(told.size(), 1u);
            EXPECT_TRUE(absent.said().empty());
        }
        routing.stopImmediately();
    }
}

TEST_F(DispatcherSpeechEngineTest, ListsTheServiceVoicesByEngineWithIdsThatNameModuleAndVoice)
{
    const std::vector<VoiceInfo> voices = dispatcher->voices();
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0], (VoiceInfo { kFestivalId, "cmu_us_slt_arctic_hts", "en-US", "Default", "Festival" }));
    EXPECT_EQ(voices[1].engine, "Festival");
    EXPECT_EQ(voices[2].engine, "espeak-ng (Speech Dispatcher)") << "the program's own espeak-ng comes first";
    EXPECT_EQ(DispatcherSpeechEngine::parseVoiceId(voices[2].id),
        std::make_pair(std::string("espeak-ng"), std::string("English (America)")));
    for (const char* bad : { "gmw/en-US", "speechd:", "speechd:festival", "speechd::x", "speechd:festival:" })
        EXPECT_EQ(DispatcherSpeechEngine::parseVoiceId(bad), std::nullopt) << bad;
    EXPECT_EQ(DispatcherSpeechEngine::engineName("some-new-module"), "some-new-module");
}

// Begin, the marks and the end become start, each word (a surrogate pair counted as two units) and
// finish; the text reaches the service as SSML with the voice and the paced rate.
TEST_F(DispatcherSpeechEngineTest, AReadingFollowsTheMarksWordByWord)
{
    router.speak("A", u"Hi \U0001F600 there", kFestivalId, 0.5f);
    ASSERT_EQ(service.said().size(), 1u);
    EXPECT_EQ(last().message.module, "festival");
    EXPECT_EQ(last().message.voice, "cmu_us_slt_arctic_hts");
    EXPECT_EQ(last().message.rate, 0);
    EXPECT_EQ(last().message.ssml,
        "<speak><mark name=\"w0\"/>Hi <mark name=\"w1\"/>\xF0\x9F\x98\x80 <mark name=\"w2\"/>there</speak>");
    service.speakThrough(last().id, { "w0", "w1", "w2" });
    EXPECT_EQ(session.events, (Events { "start A", "word A 0", "word A 0", "word A 3", "word A 6", "finish A" }));
    EXPECT_TRUE(system->calls().empty());
    EXPECT_TRUE(told.empty());
}

// A module that reports no marks still moves the reading sentence by sentence, and a sentence
// without marks gets time for its words before it counts as hung.
TEST_F(DispatcherSpeechEngineTest, WithoutMarksTheReadingMovesBySentence)
{
    router.speak("A", u"One two three four five.", kFestivalId, 0.5f);
    router.speak("B", u"Six.", kFestivalId, 0.5f);
    service.report(service.said()[0].id, Kind::Begin);
    scheduler.advance(DispatcherSpeechEngine::kSilenceSeconds + 1.0);
    EXPECT_TRUE(told.empty()) << "five words may take longer than the silence allowed between marks: "
                              << (told.empty() ? std::string() : told.front());
    service.report(service.said()[0].id, Kind::End);
    service.speakThrough(service.said()[1].id, {});
    EXPECT_EQ(session.events, (Events { "start A", "word A 0", "finish A", "start B", "word B 0", "finish B" }));
}

// A module that renders a whole sentence before its first sound (Festival) gets time for its words
// before the sentence counts as hung; a sentence that never begins still falls back.
TEST_F(DispatcherSpeechEngineTest, ALongSentenceMayTakeLongerToBegin)
{
    const std::u16string sentence = u"one two three four five six seven eight nine ten eleven twelve thirteen "
                                    u"fourteen fifteen sixteen seventeen eighteen nineteen twenty.";
    router.speak("A", sentence, kFestivalId, 0.5f);
    scheduler.advance(DispatcherSpeechEngine::kBeginSeconds + 1.0);
    EXPECT_TRUE(told.empty()) << "twenty words may take longer to render than the bare wait";
    EXPECT_TRUE(system->calls().empty());
    scheduler.advance(DispatcherSpeechEngine::beginSeconds(20) - DispatcherSpeechEngine::kBeginSeconds);
    EXPECT_EQ(told.size(), 1u);
    ASSERT_EQ(system->calls().size(), 1u);
    EXPECT_EQ(system->calls()[0].text, sentence);
}

// Pausing stops the service; resuming says the rest again from the word being spoken, whose marks
// still point into the original text.
TEST_F(DispatcherSpeechEngineTest, PauseStopsTheServiceAndResumeGoesOnFromTheWordBeingSpoken)
{
    router.speak("A", u"alpha beta gamma delta", kFestivalId, 0.5f);
    router.speak("B", u"Next one.", kFestivalId, 0.5f);
    const auto first = service.said()[0].id;
    service.report(first, Kind::Begin);
    service.report(first, Kind::Mark, "w0");
    service.report(first, Kind::Mark, "w1");
    router.pause();
    EXPECT_EQ(service.calls().back(), "cancel");
    scheduler.advance(60.0);
    EXPECT_TRUE(told.empty()) << "a pause is no hang";
    const std::size_t before = service.said().size();
    router.resume();
    ASSERT_EQ(service.said().size(), before + 2) << "both utterances said again, in order";
    const auto again = service.said()[before];
    EXPECT_EQ(again.message.ssml, "<speak>      <mark name=\"w0\"/>beta <mark name=\"w1\"/>gamma <mark name=\"w2\"/>delta</speak>");
    service.report(again.id, Kind::Begin);
    service.report(again.id, Kind::Mark, "w1");
    service.report(again.id, Kind::End);
    EXPECT_EQ(session.events,
        (Events { "start A", "word A 0", "word A 0", "word A 6", "word A 11", "finish A" }))
        << "no second start; the words keep their places";
}

// Which engine speaks a reading that asks for a service voice, in each state of the service, and
// what the user is told.
TEST_F(DispatcherSpeechEngineTest, TheServiceStateChoosesTheEngineAndAFallbackIsToldOnce)
{
    struct Case
    {
        SpeechServiceState state;
        bool serviceSpeaks;
        bool told;
        bool reconnects;
    };
    const Case cases[] = {
        { SpeechServiceState::Absent, false, true, true },
        { SpeechServiceState::Starting, true, false, false },
        { SpeechServiceState::Running, true, false, false },
        { SpeechServiceState::Dead, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.state)));
        router.stopImmediately();
        system->clearCalls();
        told.clear();
        service.setState(c.state);
        const std::size_t said = service.said().size();
        const auto connects = std::count(service.calls().begin(), service.calls().end(), "connect");
        router.speak("A", u"One.", kFestivalId, 0.5f);
        router.speak("B", u"Two.", kFestivalId, 0.5f);
        EXPECT_EQ(system->calls().size(), c.serviceSpeaks ? 0u : 2u);
        if (!c.serviceSpeaks) {
            EXPECT_EQ(system->calls()[0].voiceIdentifier, std::nullopt) << "the system's own voice, by the text's language";
        }
        EXPECT_EQ(told.size(), c.told ? 1u : 0u) << "told once for the reading";
        EXPECT_EQ(std::count(service.calls().begin(), service.calls().end(), "connect") > connects, c.reconnects);
        if (c.state == SpeechServiceState::Starting) {
            EXPECT_EQ(service.said().size(), said) << "held until the service runs";
            service.setState(SpeechServiceState::Running);
            EXPECT_EQ(service.said().size(), said + 2);
        }
    }
}

// A service that starts too slowly, dies in mid-reading or whose module stops answering: the rest
// of the reading (the words already heard left out) goes on with the system voice, said once.
TEST_F(DispatcherSpeechEngineTest, TheRestOfTheReadingGoesOnWithTheSystemVoiceWhenTheServiceFails)
{
    enum class Failure { SlowStart, Dies, ModuleHangs };
    for (const Failure failure : { Failure::SlowStart, Failure::Dies, Failure::ModuleHangs }) {
        SCOPED_TRACE(static_cast<int>(failure));
        router.stopImmediately();
        system->clearCalls();
        session.events.clear();
        told.clear();
        service.setState(failure == Failure::SlowStart ? SpeechServiceState::Starting : SpeechServiceState::Running);
        router.speak("A", u"alpha beta gamma", kFestivalId, 0.5f);
        router.speak("B", u"Two.", kFestivalId, 0.5f);
        std::u16string restOfA = u"alpha beta gamma";
        switch (failure) {
        case Failure::SlowStart:
            scheduler.advance(DispatcherSpeechEngine::kStartSeconds + 0.1);
            break;
        case Failure::Dies:
            service.report(service.said()[service.said().size() - 2].id, Kind::Begin);
            service.report(service.said()[service.said().size() - 2].id, Kind::Mark, "w1");
            restOfA = u"      beta gamma";
            service.die();
            settle();
            break;
        case Failure::ModuleHangs:
            scheduler.advance(DispatcherSpeechEngine::beginSeconds(3) + 0.1);
            break;
        }
        ASSERT_EQ(system->calls().size(), 2u);
        EXPECT_EQ(system->calls()[0].text, restOfA);
        EXPECT_EQ(system->calls()[1].text, u"Two.");
        EXPECT_EQ(told.size(), 1u);
        // Later utterances of the reading go to the system voice without being told again.
        router.speak("C", u"Three.", kFestivalId, 0.5f);
        EXPECT_EQ(system->calls().size(), 3u);
        EXPECT_EQ(told.size(), 1u);
        service.setState(SpeechServiceState::Running);
    }
    // A module that hung is not asked again until the service restarts; then it is.
    router.stopImmediately();
    EXPECT_FALSE(dispatcher->canSpeak(kFestivalId));
    service.setState(SpeechServiceState::Dead);
    service.setState(SpeechServiceState::Running);
    EXPECT_TRUE(dispatcher->canSpeak(kFestivalId));
}

// Stopping drops everything at once: the service is stopped and nothing of the dropped utterances
// reaches the session.
TEST_F(DispatcherSpeechEngineTest, StopSilencesTheServiceAndDropsLateEvents)
{
    router.speak("A", u"One two.", kFestivalId, 0.5f);
    const auto id = last().id;
    service.report(id, Kind::Begin);
    router.stopImmediately();
    EXPECT_EQ(service.calls().back(), "cancel");
    service.report(id, Kind::Mark, "w1");
    service.report(id, Kind::End);
    EXPECT_EQ(session.events, (Events { "start A", "word A 0" }));
    scheduler.advance(60.0);
    EXPECT_TRUE(told.empty());
}

// The paragraph's language picks that language's voice of the same module.
TEST_F(DispatcherSpeechEngineTest, TheParagraphsLanguagePicksTheModulesVoiceOfIt)
{
    const std::u16string spanish = u"El rápido zorro marrón salta sobre el perro perezoso mientras los niños juegan "
                                   u"en el parque y la abuela prepara la comida para toda la familia.";
    router.beginParagraph(spanish);
    router.speak("A", spanish, kFestivalId, 0.5f);
    EXPECT_EQ(last().message.voice, "el_diphone");
    EXPECT_EQ(last().message.language, "es");
}

// Each voice's normal pace is measured once from a sentence spoken through; the paces then bring it
// to the program's normal words a minute.
TEST(ServicePaceTest, MeasuresAVoiceOnceAndMapsThePacesOntoTheServiceRate)
{
    ServicePace pace;
    EXPECT_EQ(pace.serviceRate("v", 0.5f), 0);
    EXPECT_GT(pace.serviceRate("v", 0.72f), 0);
    EXPECT_LT(pace.serviceRate("v", 0.30f), 0);
    pace.observe("v", 0, 5, 1.0);
    EXPECT_EQ(pace.normalWordsPerMinute("v"), std::nullopt) << "too short to say";
    pace.observe("v", 0, 35, 6.0); // 350 words a minute: twice the normal pace
    EXPECT_EQ(pace.normalWordsPerMinute("v"), 350.0);
    EXPECT_EQ(pace.serviceRate("v", 0.5f), -100);
    pace.observe("v", 0, 35, 12.0);
    EXPECT_EQ(pace.normalWordsPerMinute("v"), 350.0) << "measured once";
    pace.observe("w", 100, 35, 12.0); // 175 at twice the speed: half as fast as normal
    EXPECT_EQ(pace.normalWordsPerMinute("w"), 87.5);
    EXPECT_EQ(pace.serviceRate("w", 0.5f), 100);
}
