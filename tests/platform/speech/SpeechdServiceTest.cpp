#include "speech/SpeechdService.h"

#include "Clock.h"
#include "ThreadNames.h"
#include "audio/FakeStreamMuter.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sayloft;
using sayloft::test::threadsNamed;

namespace {

constexpr int kBoundMilliseconds = 5000;

// A Speech Dispatcher that answers the protocol (SSIP) on a socket of its own, with a few voices, and
// can hold back its answer to the messages it is given, as a busy service does. It records every
// command as "<client id> <command>" and every message as its text.
class ScriptedSpeechd : public QObject
{
public:
    enum class SecondConnections { Answered, Refused };

    explicit ScriptedSpeechd(SecondConnections second)
        : m_second(second)
    {
        m_server.listen(QString::fromStdString(path()));
        QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                const int client = ++m_lastClient;
                if (client > 1 && m_second == SecondConnections::Refused) {
                    socket->disconnectFromServer();
                    continue;
                }
                m_clients[socket].id = client;
                QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    std::string path() const { return m_folder.filePath(QStringLiteral("ssip")).toStdString(); }
    const std::vector<std::string>& commands() const { return m_commands; }
    const std::vector<std::string>& messages() const { return m_messages; }
    std::size_t count(const std::string& command) const
    {
        return static_cast<std::size_t>(std::count(m_commands.begin(), m_commands.end(), command));
    }

    // Messages taken from now on are answered only on release().
    void hold() { m_holding = true; }
    // Nothing at all is answered from now on, until answerAgain() sends what was held back, in turn:
    // a service that hangs.
    void stopAnswering() { m_silent = true; }
    void answerAgain()
    {
        m_silent = false;
        for (const auto& [socket, reply] : m_unanswered)
            socket->write(reply.c_str());
        m_unanswered.clear();
    }
    // The next command that begins with `prefix` is refused, as the service refuses a setting it
    // cannot apply.
    void refuseNext(const std::string& prefix) { m_refusing.push_back(prefix); }
    // What its client `clientId` sends waits unread until readAgain(): a connection the service
    // gets to late, as a busy one does.
    void leaveUnread(int clientId) { m_unread.insert(clientId); }
    void readAgain(int clientId)
    {
        m_unread.erase(clientId);
        for (const auto& [socket, client] : m_clients) {
            if (client.id == clientId)
                read(socket);
        }
    }
    // Closes the connection of its client `clientId`.
    void hangUp(int clientId)
    {
        for (const auto& [socket, client] : m_clients) {
            if (client.id == clientId)
                socket->disconnectFromServer();
        }
    }
    std::size_t heldCount() const { return m_held.size(); }
    void release()
    {
        m_holding = false;
        for (const auto& [socket, reply] : m_held)
            socket->write(reply.c_str());
        m_held.clear();
    }
    // The service begins speaking its message `message` of its first client.
    void begin(int message) { report(message, "701 BEGIN"); }
    // The service reports `event` ("701 BEGIN", "702 END", "703 CANCELED") of its message `message`
    // to its client `clientId`.
    void report(int message, const std::string& event, int clientId = 1)
    {
        const std::string code = event.substr(0, 3);
        for (const auto& [socket, client] : m_clients) {
            if (client.id == clientId) {
                socket->write((code + "-" + std::to_string(message) + "\r\n" + code + "-" + std::to_string(clientId)
                    + "\r\n" + event + "\r\n")
                                  .c_str());
            }
        }
    }
    int clientCount() const { return m_lastClient; }

private:
    struct Client
    {
        int id = 0;
        std::string pending;
        bool receiving = false; // between "speak" and the lone "."
        std::string text;
    };

    void read(QLocalSocket* socket)
    {
        Client& client = m_clients[socket];
        if (m_unread.contains(client.id))
            return;
        client.pending += socket->readAll().toStdString();
        for (std::size_t end = client.pending.find("\r\n"); end != std::string::npos;
             end = client.pending.find("\r\n")) {
            const std::string line = client.pending.substr(0, end);
            client.pending.erase(0, end + 2);
            if (client.receiving) {
                if (line != ".") {
                    client.text += line;
                    continue;
                }
                client.receiving = false;
                m_messages.push_back(client.text);
                client.text.clear();
                const std::string reply = "225-" + std::to_string(m_messages.size()) + "\r\n225 OK MESSAGE QUEUED\r\n";
                if (m_silent)
                    m_unanswered.emplace_back(socket, reply);
                else if (m_holding)
                    m_held.emplace_back(socket, reply);
                else
                    socket->write(reply.c_str());
                continue;
            }
            m_commands.push_back(std::to_string(client.id) + " " + line);
            std::string reply = answer(client, line);
            const auto refused = std::find_if(m_refusing.begin(), m_refusing.end(),
                [&](const std::string& prefix) { return line.starts_with(prefix); });
            if (refused != m_refusing.end()) {
                m_refusing.erase(refused);
                reply = "409 ERR COULD NOT SET\r\n";
            }
            if (m_silent)
                m_unanswered.emplace_back(socket, reply);
            else
                socket->write(reply.c_str());
        }
    }

    static std::string answer(Client& client, const std::string& command)
    {
        if (command == "HISTORY GET CLIENT_ID")
            return "245-" + std::to_string(client.id) + "\r\n245 OK CLIENT ID SENT\r\n";
        if (command == "LIST OUTPUT_MODULES")
            return "250-espeak-ng\r\n250 OK MODULE LIST SENT\r\n";
        if (command == "LIST SYNTHESIS_VOICES") {
            return "249-English\ten\tnone\r\n249-English+Adam\ten\tAdam\r\n249-Deutsch 😀\tde\tnone\r\n"
                   "249-Without variant\ten-GB\r\n249-\tfr\tnone\r\n249 OK VOICE LIST SENT\r\n";
        }
        if (command == "speak") {
            client.receiving = true;
            return "230 OK RECEIVING DATA\r\n";
        }
        if (command.starts_with("CANCEL"))
            return "213 OK CANCELED\r\n";
        if (command == "QUIT")
            return "231 HAPPY HACKING\r\n";
        return "200 OK\r\n";
    }

    SecondConnections m_second;
    QTemporaryDir m_folder;
    QLocalServer m_server;
    std::map<QLocalSocket*, Client> m_clients;
    int m_lastClient = 0;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_messages;
    bool m_holding = false;
    std::vector<std::pair<QLocalSocket*, std::string>> m_held;
    bool m_silent = false;
    std::vector<std::pair<QLocalSocket*, std::string>> m_unanswered;
    std::vector<std::string> m_refusing;
    std::set<int> m_unread; // clients whose commands wait unread
};

SpeechdService::Options options(const ScriptedSpeechd& speechd, double unmuteSeconds = 60.0)
{
    SpeechdService::Options options;
    options.socketPath = speechd.path();
    options.autospawn = false;
    options.unmuteSeconds = unmuteSeconds;
    return options;
}

// The sound server's streams: the service here is this process, which plays the espeak-ng module's
// stream and Festival's; another process plays one under the same name; the user muted one.
std::vector<FakeStreamMuter::Stream> streams()
{
    return { { getpid(), "speech-dispatcher-espeak-ng", false }, { getpid(), "speech-dispatcher-festival", false },
        { getppid(), "speech-dispatcher-espeak-ng", false }, { getpid(), "speech-dispatcher-espeak-ng", true } };
}
const std::vector<bool> kUnmuted { false, false, false, true };
const std::vector<bool> kServiceStreamMuted { true, false, false, true };

std::vector<bool> mutedStreams(const FakeStreamMuter& muter)
{
    std::vector<bool> result;
    for (const FakeStreamMuter::Stream& stream : muter.streams())
        result.push_back(stream.muted);
    return result;
}

class SpeechdServiceTest : public ::testing::TestWithParam<ScriptedSpeechd::SecondConnections>
{
protected:
    void SetUp() override
    {
        QObject::connect(
            &m_service, &SpeechService::eventArrived, [this](const ServiceEvent& event) { m_events.push_back(event); });
        m_service.connectToService();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_service.state() == SpeechServiceState::Running; }, kBoundMilliseconds));
        const std::vector<ServiceVoice> offered { { "espeak-ng", "English", "en", "none" },
            { "espeak-ng", "Deutsch 😀", "de", "none" }, { "espeak-ng", "Without variant", "en-GB", "" } };
        ASSERT_EQ(m_service.voices(), offered) << "base voices with their languages; no variant, no nameless voice";
    }

    SpeechService::MessageId say(const std::string& text)
    {
        return m_service.say({ "espeak-ng", "English", {}, 0, "<speak>" + text + "</speak>" });
    }
    // Whether the service was given `command` once more than it had been.
    bool waitForAnother(const std::string& command, std::size_t before)
    {
        return QTest::qWaitFor([&] { return m_speechd.count(command) > before; }, kBoundMilliseconds);
    }

    std::vector<bool> muted() const { return mutedStreams(m_muter); }
    // Hands a message over; the service's number for it once the service took it.
    int handOver(const std::string& text)
    {
        const std::size_t before = m_speechd.messages().size();
        say(text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_speechd.messages().size() > before; }, kBoundMilliseconds));
        return static_cast<int>(m_speechd.messages().size());
    }
    // Hands a message over and lets the service begin it.
    int sayAndBegin(const std::string& text)
    {
        const int number = handOver(text);
        const std::size_t before = m_events.size();
        m_speechd.begin(number);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_events.size() > before; }, kBoundMilliseconds));
        return number;
    }

    ScriptedSpeechd m_speechd { GetParam() };
    FakeStreamMuter m_muter { streams() };
    SteadyClock m_clock;
    SpeechdService m_service { options(m_speechd), m_clock, &m_muter };
    std::vector<ServiceEvent> m_events;
};

// A reading stopped while its next sentence is still being handed over: the stop goes out at once,
// on a line of its own when the service lets one open (else on the connection itself, after the
// sentence); a sentence the service takes after the stop is stopped as well, one not yet sent is
// never sent, and the next reading's message is spoken.
TEST_P(SpeechdServiceTest, AStopDoesNotWaitForAMessageBeingHandedOverAndStopsItToo)
{
    const bool stopLine = GetParam() == ScriptedSpeechd::SecondConnections::Answered;
    const std::string stop = stopLine ? "2 CANCEL 1" : "1 CANCEL SELF";
    // The stop line opens once the connection stands; until it does, stops go on the connection.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            m_service.cancelAll();
            return m_speechd.count(stop) > 0;
        },
        kBoundMilliseconds));

    m_speechd.hold();
    say("Handed over.");
    say("Queued behind it.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_speechd.heldCount() == 1; }, kBoundMilliseconds));
    const std::size_t stopsBefore = m_speechd.count(stop);
    m_service.cancelAll();
    if (stopLine) {
        ASSERT_TRUE(waitForAnother(stop, stopsBefore));
        EXPECT_EQ(m_speechd.heldCount(), 1u) << "the stop went out while the message was unanswered";
    }
    m_speechd.release();

    const auto next = say("Next reading.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_speechd.messages().size() == 2; }, kBoundMilliseconds));
    EXPECT_EQ(m_speechd.messages(),
        (std::vector<std::string> { "<speak>Handed over.</speak>", "<speak>Next reading.</speak>" }))
        << "the message queued behind the stopped one is never sent";
    const std::vector<std::string> commands = m_speechd.commands();
    const auto handedOver = std::find(commands.begin(), commands.end(), "1 speak");
    const auto nextReading = std::find(handedOver + 1, commands.end(), "1 speak");
    EXPECT_NE(std::find(handedOver, nextReading, "1 CANCEL SELF"), nextReading)
        << "the message the service took after the stop is stopped before the next one is given";

    m_speechd.begin(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_events.empty(); }, kBoundMilliseconds));
    EXPECT_EQ(m_events.front().message, next);
    EXPECT_EQ(m_events.front().kind, ServiceEvent::Kind::Begin);
    const std::vector<std::string> later = m_speechd.commands();
    EXPECT_EQ(std::find(later.begin() + (nextReading - commands.begin()), later.end(), "1 CANCEL SELF"), later.end())
        << "no stop of the old reading reaches the next one";
    EXPECT_EQ(m_service.state(), SpeechServiceState::Running);
}

// A stop mutes the service's own stream of the module the reading used, and nothing else, until the
// service reports the message that sounded stopped or ended, or begins the next one; a message that
// only waited behind it being dropped takes nothing back. A stop while nothing of the reading is on
// its way mutes nothing.
TEST_P(SpeechdServiceTest, AStopMutesTheServicesStreamUntilWhatSoundedIsGone)
{
    m_service.cancelAll();
    EXPECT_EQ(std::count(m_muter.calls().begin(), m_muter.calls().end(), "mute"), 0);

    struct Case
    {
        const char* name;
        std::function<void(int heard)> takeBack;
        // What the service reported gone may still sound from the stream for a moment; the next
        // message must be heard from its start.
        const char* unmute;
    };
    const Case cases[] {
        { "reported stopped", [&](int heard) { m_speechd.report(heard, "703 CANCELED"); }, "unmute once played out" },
        { "reported ended", [&](int heard) { m_speechd.report(heard, "702 END"); }, "unmute once played out" },
        { "the next message begins",
            [&](int) {
                const int next = handOver("Next reading.");
                EXPECT_EQ(muted(), kServiceStreamMuted) << "handing the next message over takes nothing back";
                m_speechd.begin(next);
            },
            "unmute now" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = sayAndBegin("Heard.");
        const int waiting = handOver("Waiting behind it.");
        m_service.cancelAll();
        EXPECT_EQ(muted(), kServiceStreamMuted) << "muted at once, before the service answers";
        ASSERT_FALSE(m_muter.selections().empty());
        EXPECT_EQ(m_muter.selections().back().processIds.front(), getpid()) << "the service's process";
        m_speechd.report(waiting, "703 CANCELED");
        EXPECT_FALSE(QTest::qWaitFor([&] { return muted() != kServiceStreamMuted; }, 300))
            << "the message that waited never sounded";
        c.takeBack(heard);
        EXPECT_TRUE(QTest::qWaitFor([&] { return muted() == kUnmuted; }, kBoundMilliseconds))
            << "taken back; the user's own mute stays";
        EXPECT_EQ(m_muter.calls().back(), c.unmute);
        m_service.cancelAll(); // the next reading's message, if one began
        m_speechd.report(static_cast<int>(m_speechd.messages().size()), "702 END");
        ASSERT_TRUE(QTest::qWaitFor([&] { return muted() == kUnmuted; }, kBoundMilliseconds));
    }
}

// A setting the service refused (a voice, a language, a rate it cannot apply) is asked for again with
// the next message that wants it, not taken as set; once accepted it is not sent again.
TEST_P(SpeechdServiceTest, ASettingTheServiceRefusedIsAskedForAgainWithTheNextMessage)
{
    const struct
    {
        const char* name;
        ServiceMessage message;
        std::string command;
    } cases[] = {
        { "language", { "espeak-ng", {}, "de", 0, "<speak>Hallo.</speak>" }, "SET SELF LANGUAGE de" },
        { "voice", { "espeak-ng", "Deutsch 😀", {}, 0, "<speak>Guten Tag.</speak>" },
            "SET SELF SYNTHESIS_VOICE Deutsch 😀" },
        { "rate", { "espeak-ng", {}, {}, 40, "<speak>Faster.</speak>" }, "SET SELF RATE 40" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string asked = "1 " + c.command;
        m_speechd.refuseNext(c.command);
        for (const std::size_t times : { 1u, 2u, 2u }) {
            const std::size_t before = m_speechd.messages().size();
            m_service.say(c.message);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_speechd.messages().size() > before; }, kBoundMilliseconds))
                << "the message is spoken with what the service has";
            EXPECT_EQ(m_speechd.count(asked), times);
        }
    }
    EXPECT_EQ(m_service.state(), SpeechServiceState::Running);
}

// The user's SPEECHD_ADDRESS naming a kind of address that the library does not know: no service,
// and no crash.
TEST(SpeechdServiceAddressTest, AnAddressOfAnUnknownKindIsNoService)
{
    const bool hadAddress = qEnvironmentVariableIsSet("SPEECHD_ADDRESS");
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix:/nowhere");
    {
        SteadyClock clock;
        SpeechdService service(SpeechdService::Options { .socketPath = {}, .autospawn = false }, clock);
        service.connectToService();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Absent; }, kBoundMilliseconds));
    }
    if (hadAddress)
        qputenv("SPEECHD_ADDRESS", address);
    else
        qunsetenv("SPEECHD_ADDRESS");
}

INSTANTIATE_TEST_SUITE_P(StopLine, SpeechdServiceTest,
    ::testing::Values(ScriptedSpeechd::SecondConnections::Answered, ScriptedSpeechd::SecondConnections::Refused),
    [](const auto& info) {
        return info.param == ScriptedSpeechd::SecondConnections::Answered ? std::string("Open")
                                                                          : std::string("Refused");
    });

// A service that never reports the stopped message gone (a module that hangs or died) holds the mute
// only for the bound.
TEST(SpeechdServiceMuteTest, TheMuteLastsNoLongerThanTheBound)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Answered);
    FakeStreamMuter muter(streams());
    SteadyClock clock;
    SpeechdService service(options(speechd, 0.3), clock, &muter);
    service.connectToService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Running; }, kBoundMilliseconds));
    service.say({ "espeak-ng", "English", {}, 0, "<speak>Never reported.</speak>" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechd.messages().size() == 1; }, kBoundMilliseconds));
    service.cancelAll();
    EXPECT_EQ(mutedStreams(muter), kServiceStreamMuted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mutedStreams(muter) == kUnmuted; }, kBoundMilliseconds));
    EXPECT_EQ(muter.calls().back(), "unmute now");
}

// A service that closes the connection as soon as it accepted it (one ending just then) leaves the
// service absent; nothing crashes.
TEST(SpeechdServiceConnectTest, AServiceThatClosesTheConnectionAtOnceIsAbsent)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Refused);
    QLocalSocket first; // the one connection the service answers
    first.connectToServer(QString::fromStdString(speechd.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechd.clientCount() == 1; }, kBoundMilliseconds));
    SteadyClock clock;
    SpeechdService service(options(speechd), clock);
    service.connectToService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() != SpeechServiceState::Starting; }, kBoundMilliseconds));
    EXPECT_EQ(service.state(), SpeechServiceState::Absent);
}

// Connects `service` to `speechd` and stops until a stop goes on the stop line (the service's client
// 2); whether it did, each stop having reached the service (and so its answer: none is left to fail
// on the line).
bool stopLineOpens(SpeechdService& service, const ScriptedSpeechd& speechd)
{
    service.connectToService();
    if (!QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Running; }, kBoundMilliseconds))
        return false;
    std::size_t stops = 0;
    const bool open = QTest::qWaitFor(
        [&] {
            service.cancelAll();
            ++stops;
            return speechd.count("2 CANCEL 1") > 0;
        },
        kBoundMilliseconds);
    return open
        && QTest::qWaitFor([&] { return speechd.count("2 CANCEL 1") + speechd.count("1 CANCEL SELF") == stops; },
            kBoundMilliseconds);
}

// A stop line the service closed is let go as soon as it is closed, not first tried by the next stop:
// that stop goes on the connection itself, and the service stays running.
TEST(SpeechdServiceStopLineTest, AStopLineTheServiceClosedIsLetGoAndStopsGoOnTheConnection)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Answered);
    SteadyClock clock;
    SpeechdService service(options(speechd), clock);
    ASSERT_TRUE(stopLineOpens(service, speechd));
    ASSERT_EQ(threadsNamed("speechd-stop"), 1);

    speechd.hangUp(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadsNamed("speechd-stop") == 0; }, kBoundMilliseconds))
        << "let go without a stop having to fail on it first";
    const std::size_t onLine = speechd.count("2 CANCEL 1");
    const std::size_t onConnection = speechd.count("1 CANCEL SELF");
    service.say({ "espeak-ng", "English", {}, 0, "<speak>Stopped.</speak>" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speechd.messages().empty(); }, kBoundMilliseconds));
    service.cancelAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return speechd.count("1 CANCEL SELF") > onConnection; }, kBoundMilliseconds));
    EXPECT_EQ(speechd.count("2 CANCEL 1"), onLine);
    EXPECT_EQ(service.state(), SpeechServiceState::Running);
}

// The service stops every message of this program when a stop on the stop line reaches it, which a
// busy service may do after a message given after the stop on the connection: that message goes to
// the service only once the stop is done there, and is spoken, never stopped by it.
TEST(SpeechdServiceStopLineTest, AMessageGivenAfterAStopGoesToTheServiceOnceTheStopIsDone)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Answered);
    SteadyClock clock;
    SpeechdService service(options(speechd), clock);
    ASSERT_TRUE(stopLineOpens(service, speechd));
    const std::size_t stopsBefore = speechd.count("2 CANCEL 1");
    speechd.leaveUnread(2);
    service.cancelAll();
    service.say({ "espeak-ng", "English", {}, 0, "<speak>Again.</speak>" });
    // Given the time to, the message does not overtake the stop.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !speechd.messages().empty(); }, 500));
    speechd.readAgain(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speechd.messages().empty(); }, kBoundMilliseconds));
    EXPECT_EQ(speechd.count("2 CANCEL 1"), stopsBefore + 1);
    const std::vector<std::string>& commands = speechd.commands();
    const auto stop = std::find(commands.rbegin(), commands.rend(), "2 CANCEL 1");
    const auto spoken = std::find(commands.rbegin(), commands.rend(), "1 speak");
    ASSERT_TRUE(stop != commands.rend() && spoken != commands.rend());
    EXPECT_GT(stop - commands.rbegin(), spoken - commands.rbegin()) << "the stop reached the service first";
}

// A service that accepts a connection and never answers it holds the worker inside the library,
// beyond any cut: it counts as absent, later readings begin no other connection (and so take no
// other thread) while that one hangs, and it is reached once it answers.
TEST(SpeechdServiceConnectTest, AServiceThatNeverAnswersHoldsOneConnectionAtMostAndIsReachedOnceItAnswers)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Answered);
    speechd.stopAnswering();
    ManualClock clock;
    SpeechdService::Options bounded = options(speechd);
    bounded.connectSeconds = 0.2;
    SpeechdService service(bounded, clock);
    service.connectToService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speechd.commands().empty(); }, kBoundMilliseconds));
    clock.advance(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() != SpeechServiceState::Starting; }, kBoundMilliseconds));
    EXPECT_EQ(service.state(), SpeechServiceState::Absent);
    const int held = threadsNamed("speechd"); // the worker, and the library's thread it started

    for (int reading = 0; reading < 3; ++reading) {
        service.connectToService();
        EXPECT_EQ(service.state(), SpeechServiceState::Absent) << "falls back at once";
    }
    EXPECT_FALSE(QTest::qWaitFor([&] { return speechd.clientCount() > 1; }, 300));
    EXPECT_EQ(threadsNamed("speechd"), held) << "only the one connection that hangs";

    speechd.answerAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Running; }, kBoundMilliseconds));
    EXPECT_FALSE(service.voices().empty());
}

// Every bound is kept on the program's clock: a request unanswered for longer than its bound in real
// time is not late while that clock stands still, and is once the clock passed its bound.
TEST(SpeechdServiceClockTest, RequestsAreBoundOnTheProgramsClock)
{
    ScriptedSpeechd speechd(ScriptedSpeechd::SecondConnections::Answered);
    ManualClock clock;
    SpeechdService::Options bounded = options(speechd);
    bounded.requestSeconds = 0.2;
    SpeechdService service(bounded, clock);
    std::vector<ServiceEvent> events;
    QObject::connect(&service, &SpeechService::eventArrived, [&](const ServiceEvent& event) { events.push_back(event); });
    service.connectToService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Running; }, kBoundMilliseconds));

    speechd.hold();
    const auto id = service.say({ "espeak-ng", "English", {}, 0, "<speak>Unanswered.</speak>" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechd.heldCount() == 1; }, kBoundMilliseconds));
    EXPECT_FALSE(QTest::qWaitFor([&] { return service.state() != SpeechServiceState::Running; }, 600))
        << "no time passed on the program's clock";
    clock.advance(0.3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.state() == SpeechServiceState::Dead; }, kBoundMilliseconds));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !events.empty() && events.back() == ServiceEvent { id, ServiceEvent::Kind::Failed, {} }; },
        kBoundMilliseconds));
}

} // namespace
