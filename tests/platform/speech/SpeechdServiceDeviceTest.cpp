#include "speech/SpeechdService.h"

#include "ChildProcess.h"
#include "Clock.h"
#include "PulseAudioServer.h"
#include "SpeechDispatcherServer.h"
#include "ThreadNames.h"
#include "audio/PulseAudioStreamMuter.h"
#include "speech/SpeechMarkup.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

using namespace sayloft;
using sayloft::test::PulseAudioServer;
using sayloft::test::SpeechDispatcherServer;
using sayloft::test::threadsNamed;

namespace {

constexpr int kBoundMilliseconds = 15000; // a module's first start and the sound server's first stall

constexpr int kSampleRate = 24000; // the recorder's

// The frames of a recording so far.
std::vector<float> recorded(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<float> frames;
    float frame = 0.0f;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame))
        frames.push_back(frame);
    return frames;
}

constexpr char16_t kLongText[] = u"One two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                                 u"fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two.";

// A private service, a connection to it and every event it reports.
class SpeechdServiceDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.log();
        QObject::connect(
            &m_service, &SpeechService::eventArrived, [this](const ServiceEvent& event) { m_events.push_back(event); });
        m_service.connectToService();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_service.state() != SpeechServiceState::Starting; }, kBoundMilliseconds));
        ASSERT_EQ(m_service.state(), SpeechServiceState::Running) << m_server.log();
    }

    static SpeechdService::Options options(const SpeechDispatcherServer& server)
    {
        SpeechdService::Options options;
        options.socketPath = server.socketPath().string();
        options.autospawn = false;
        return options;
    }

    std::vector<ServiceEvent> eventsOf(SpeechService::MessageId id) const
    {
        std::vector<ServiceEvent> result;
        std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(result),
            [&](const ServiceEvent& event) { return event.message == id; });
        return result;
    }
    bool has(SpeechService::MessageId id, ServiceEvent::Kind kind) const
    {
        const auto events = eventsOf(id);
        return std::any_of(events.begin(), events.end(), [&](const ServiceEvent& e) { return e.kind == kind; });
    }
    bool ended(SpeechService::MessageId id) const
    {
        return has(id, ServiceEvent::Kind::End) || has(id, ServiceEvent::Kind::Cancelled)
            || has(id, ServiceEvent::Kind::Failed);
    }
    std::size_t markCount(SpeechService::MessageId id) const
    {
        const auto events = eventsOf(id);
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [](const ServiceEvent& e) { return e.kind == ServiceEvent::Kind::Mark; }));
    }
    // The kinds of the message's events in order, for a failure's message: "Begin Mark End".
    std::string told(SpeechService::MessageId id) const
    {
        static constexpr const char* kNames[] = { "Begin", "Mark", "End", "Cancelled", "Failed" };
        std::string kinds;
        for (const ServiceEvent& event : eventsOf(id))
            kinds += (kinds.empty() ? "" : " ") + std::string(kNames[static_cast<int>(event.kind)]);
        return kinds.empty() ? "no event" : kinds;
    }
    std::optional<ServiceVoice> voiceOf(const std::string& module) const
    {
        for (const ServiceVoice& voice : m_service.voices()) {
            if (voice.module == module && voice.language.starts_with("en"))
                return voice;
        }
        return std::nullopt;
    }

    PulseAudioServer& m_pulse = *PulseAudioServer::current();
    SpeechDispatcherServer m_server { m_pulse.runtimeDir(), SpeechDispatcherServer::Festival::IfAvailable };
    SteadyClock m_clock;
    PulseAudioStreamMuter m_muter;
    SpeechdService m_service { options(m_server), m_clock, &m_muter };
    std::vector<ServiceEvent> m_events;
};

TEST_F(SpeechdServiceDeviceTest, ListsTheVoicesOfEveryModuleWithTheirLanguages)
{
    const auto espeak = voiceOf("espeak-ng");
    ASSERT_TRUE(espeak) << "espeak-ng's module lists an English voice";
    for (const ServiceVoice& voice : m_service.voices())
        EXPECT_TRUE(SpeechdService::isOffered(voice)) << voice.name << " " << voice.variant;
    if (m_server.hasFestival()) {
        const auto festival = voiceOf("festival");
        ASSERT_TRUE(festival) << m_server.log();
        std::cout << "[ speechd ] Festival ran with its voice " << festival->name << " (" << festival->language
                  << ")\n";
    } else {
        std::cout << "[ speechd ] no Festival server could be started: espeak-ng's module only\n";
    }
}

// Each module speaks a message to the sink with its marks in order, begin first and end last; a
// module that gives no marks still begins and ends.
TEST_F(SpeechdServiceDeviceTest, SpeaksToTheSinkWithWordProgressInOrder)
{
    std::vector<std::string> modules { "espeak-ng" };
    if (m_server.hasFestival())
        modules.push_back("festival");
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        QTemporaryDir folder;
        const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
        const auto recorder = m_pulse.record(recording);
        ASSERT_TRUE(recorder);
        const SpeechMarkup markup(u"Reading 😀 aloud, word by word.");
        const auto voice = voiceOf(module);
        ASSERT_TRUE(voice);
        const auto id = m_service.say({ module, voice->name, {}, 0, markup.ssml() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended(id); }, kBoundMilliseconds)) << m_server.log();
        const auto events = eventsOf(id);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front().kind, ServiceEvent::Kind::Begin);
        EXPECT_EQ(events.back().kind, ServiceEvent::Kind::End);
        std::vector<std::string> marks;
        for (const ServiceEvent& event : events) {
            if (event.kind == ServiceEvent::Kind::Mark)
                marks.push_back(event.mark);
        }
        if (!marks.empty()) {
            EXPECT_EQ(marks, (std::vector<std::string> { "w0", "w1", "w2", "w3", "w4", "w5" }));
        }
        std::cout << "[ speechd ] " << module << ": " << marks.size() << " marks\n";
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return PulseAudioServer::soundingFrames(recording) > 2400; }, kBoundMilliseconds))
            << "heard at the sink";
    }
}

// A reading hands the service its next sentence while the one before is being spoken: each is
// spoken in turn to its end, none is dropped for the next.
TEST_F(SpeechdServiceDeviceTest, MessagesGivenWhileOneSpeaksAreEachSpokenInTurn)
{
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    const auto first = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
    const auto second = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"And then this.").ssml() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(first) && ended(second); }, 2 * kBoundMilliseconds))
        << m_server.log();
    EXPECT_TRUE(has(first, ServiceEvent::Kind::End));
    EXPECT_TRUE(has(second, ServiceEvent::Kind::End));
    EXPECT_EQ(markCount(first), 22u) << "every word of the first, not cut short by the second";
    const auto endOfFirst = std::find_if(m_events.begin(), m_events.end(),
        [&](const ServiceEvent& e) { return e.message == first && e.kind == ServiceEvent::Kind::End; });
    const auto beginOfSecond = std::find_if(m_events.begin(), m_events.end(),
        [&](const ServiceEvent& e) { return e.message == second && e.kind == ServiceEvent::Kind::Begin; });
    EXPECT_LT(endOfFirst - m_events.begin(), beginOfSecond - m_events.begin());
}

// A stop silences the message being spoken, and one handed over just before the stop (as a reading
// hands over its next sentence while one is heard) is never spoken, whichever way the stop reaches
// the service first; the next reading's message is spoken.
TEST_F(SpeechdServiceDeviceTest, StopsAtOnceAndTheNextMessageSpeaks)
{
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = m_pulse.record(recording);
    ASSERT_TRUE(recorder);
    for (const bool handingOver : { false, true }) {
        SCOPED_TRACE(handingOver ? "right after the next message was handed over" : "while one is heard");
        const auto id = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return markCount(id) >= 2; }, kBoundMilliseconds));
        if (handingOver)
            m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
        m_service.cancelAll();
        const std::size_t stoppedAt = m_events.size();
        const std::size_t soundAtStop = PulseAudioServer::soundingFrames(recording);
        const auto next = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Again.").ssml() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended(next); }, kBoundMilliseconds)) << told(next);
        ASSERT_TRUE(has(next, ServiceEvent::Kind::End)) << told(next);
        for (std::size_t i = stoppedAt; i < m_events.size(); ++i)
            EXPECT_EQ(m_events[i].message, next) << "nothing of the stopped message arrives after the stop";
        // The handed-over message would sound for seconds before the next one; what sounds after the
        // stop is the stopped message's last moment and "Again." (a second at most on a busy machine).
        const double secondsHeard
            = static_cast<double>(PulseAudioServer::soundingFrames(recording) - soundAtStop) / 24000.0;
        EXPECT_LT(secondsHeard, 2.5);
        std::cout << "[ speechd ] stopped " << (handingOver ? "right after handing over" : "while heard") << ": "
                  << secondsHeard << " s sounded after the stop\n";
    }
}

// A stop silences the sink at once: the service's stream is muted at the sound server while the
// service still plays what it holds of the stopped message, and the mute is taken back for the next
// message, which is heard whole.
TEST_F(SpeechdServiceDeviceTest, AStopSilencesTheSinkAtOnceAndTheNextMessageIsHeard)
{
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = m_pulse.record(recording);
    ASSERT_TRUE(recorder);
    for (const bool handingOver : { false, true }) {
        SCOPED_TRACE(handingOver ? "right after the next message was handed over" : "while one is heard");
        const std::size_t before = recorded(recording).size();
        const auto id = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return markCount(id) >= 2; }, kBoundMilliseconds));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto frames = recorded(recording);
                return std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())),
                    frames.end(), [](float f) { return std::fabs(f) > 0.01f; });
            },
            kBoundMilliseconds));
        if (handingOver)
            m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
        // The recorder hands over the sink's frames in blocks: stopping just as one arrives makes its
        // last frame the one the sink played at the stop, give or take a block.
        const std::size_t sofar = recorded(recording).size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded(recording).size() > sofar; }, kBoundMilliseconds));
        m_service.cancelAll();
        const std::size_t stop = recorded(recording).size();
        // The service alone goes on for a tenth of a second to more than half a second.
        const std::size_t grace = kSampleRate * 12 / 100;
        const std::size_t watched = kSampleRate * 8 / 10;
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded(recording).size() >= stop + watched; }, kBoundMilliseconds));
        const auto frames = recorded(recording);
        std::size_t last = stop;
        for (std::size_t i = stop; i < stop + watched; ++i) {
            if (std::fabs(frames[i]) > 0.01f)
                last = i;
        }
        std::cout << "[ speechd ] " << (handingOver ? "right after handing over" : "while heard") << ": last sound "
                  << 1000.0 * static_cast<double>(last - stop) / kSampleRate << " ms of recording after the stop\n";
        EXPECT_LT(last, stop + grace) << "silent from soon after the stop";

        const std::size_t quiet = frames.size();
        const auto next = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Again.").ssml() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return has(next, ServiceEvent::Kind::End); }, kBoundMilliseconds));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto after = recorded(recording);
                return std::count_if(after.begin() + static_cast<std::ptrdiff_t>(quiet), after.end(), [](float f) {
                    return std::fabs(f) > 0.01f;
                }) > kSampleRate / 10;
            },
            kBoundMilliseconds))
            << "the next message is heard";
    }
}

// A module killed in mid-message: the service stays up and says nothing more of the message, nor
// speaks that module's next one (it does not start a crashed module again), so only the caller's own
// bound can end them; nothing here blocks meanwhile.
TEST_F(SpeechdServiceDeviceTest, AModuleKilledInMidMessageLeavesTheServiceRunningAndBlocksNothing)
{
    const SpeechMarkup markup(kLongText);
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    const auto id = m_service.say({ "espeak-ng", voice->name, {}, 0, markup.ssml() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return markCount(id) >= 2; }, kBoundMilliseconds));
    ASSERT_TRUE(m_server.killModule("espeak-ng"));
    // The service reports nothing more of that message: ending it is up to the caller's bound.
    const bool endedByItself = QTest::qWaitFor([&] { return ended(id); }, 3000);
    std::cout << "[ speechd ] after the module was killed the message " << (endedByItself ? "ended" : "did not end")
              << "; service " << toString(m_service.state()) << "\n";
    EXPECT_EQ(m_service.state(), SpeechServiceState::Running);
    m_service.cancelAll();
    const auto next = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Again.").ssml() });
    const bool spoke = QTest::qWaitFor([&] { return has(next, ServiceEvent::Kind::End); }, 3000);
    std::cout << "[ speechd ] the next message " << (spoke ? "was spoken" : "was not spoken") << "\n";
    EXPECT_EQ(m_service.state(), SpeechServiceState::Running);
}

// The service crashing is seen at once, what it was saying fails, and once it is back a new
// connection reaches it.
TEST_F(SpeechdServiceDeviceTest, AServiceThatDiesIsDeadAndReachedAgainOnceItIsBack)
{
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    const auto id = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kLongText).ssml() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return markCount(id) >= 1; }, kBoundMilliseconds));
    m_server.crash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.state() == SpeechServiceState::Dead; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(id, ServiceEvent::Kind::Failed); }, 1000));
    EXPECT_FALSE(m_service.voices().empty()) << "the last listing is kept";

    const auto whileDead = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Gone.").ssml() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(whileDead, ServiceEvent::Kind::Failed); }, 1000));

    ASSERT_TRUE(m_server.start()) << m_server.log();
    m_service.connectToService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.state() == SpeechServiceState::Running; }, kBoundMilliseconds));
    const auto back = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Back again.").ssml() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(back, ServiceEvent::Kind::End); }, kBoundMilliseconds));
}

// A service that stops answering (here: stopped outright) never holds a caller: the request's bound
// runs out and the service counts as dead.
TEST_F(SpeechdServiceDeviceTest, AServiceThatHangsIsDeadWithinTheBound)
{
    ::kill(-m_server.pid(), SIGSTOP);
    const auto voice = voiceOf("espeak-ng");
    ASSERT_TRUE(voice);
    const auto id = m_service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(u"Nobody answers.").ssml() });
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_service.state() == SpeechServiceState::Dead; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return has(id, ServiceEvent::Kind::Failed); }, 1000));
    ::kill(-m_server.pid(), SIGCONT);
}

// A service stopped outright before it answers a new connection holds the worker inside the library
// beyond any cut: that connection is the only one begun while it hangs (a reading meanwhile finds the
// service absent at once), and the service is reached as soon as it goes on.
TEST_F(SpeechdServiceDeviceTest, AServiceThatHangsOnAConnectionHoldsThatOneAloneAndIsReachedWhenItGoesOn)
{
    // The connection's bound passes when the test says so: the listing of every voice once the
    // service goes on may take long on a busy machine.
    ManualClock clock;
    SpeechdService::Options bounded = options(m_server);
    bounded.connectSeconds = 0.5;
    SpeechdService later(bounded, clock);
    ::kill(-m_server.pid(), SIGSTOP);
    const int before = threadsNamed("speechd");
    later.connectToService();
    // Its worker and the library's event thread, which the library starts once it is connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return threadsNamed("speechd") >= before + 2; }, kBoundMilliseconds));
    clock.advance(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.state() != SpeechServiceState::Starting; }, kBoundMilliseconds));
    EXPECT_EQ(later.state(), SpeechServiceState::Absent);
    const int held = threadsNamed("speechd");
    for (int reading = 0; reading < 3; ++reading) {
        later.connectToService();
        EXPECT_EQ(later.state(), SpeechServiceState::Absent);
    }
    EXPECT_FALSE(QTest::qWaitFor([&] { return threadsNamed("speechd") > held; }, 500));
    ::kill(-m_server.pid(), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.state() == SpeechServiceState::Running; }, kBoundMilliseconds))
        << m_server.log();
    EXPECT_FALSE(later.voices().empty());
}

} // namespace
