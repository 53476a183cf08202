#include "audio/PulseAudioStreamMuter.h"

#include "ChildProcess.h"
#include "PulseAudioServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sayloft;
using sayloft::test::ChildProcess;

namespace {

constexpr int kBoundMilliseconds = 10000;

// Another program's playback stream: a player of endless silence under `name`.
std::unique_ptr<ChildProcess> otherProgram(const std::string& name)
{
    ChildProcess::Options options;
    options.arguments = { "--client-name=" + name, "--stream-name=playback", "/dev/zero" };
    return std::make_unique<ChildProcess>("pacat", options);
}

// Runs pactl with `arguments`; its output lines.
std::vector<std::string> pactl(std::vector<std::string> arguments)
{
    ChildProcess::Options options;
    options.arguments = std::move(arguments);
    options.readsOutput = true;
    ChildProcess pactl("pactl", options);
    std::vector<std::string> lines;
    while (const auto line = pactl.readLine(kBoundMilliseconds))
        lines.push_back(*line);
    return lines;
}

// Each stream's process id and whether the server holds it muted, with its index.
struct SinkInput
{
    int index = -1;
    bool muted = false;
};
std::map<int, SinkInput> sinkInputs()
{
    std::map<int, SinkInput> result;
    SinkInput current;
    for (const std::string& line : pactl({ "list", "sink-inputs" })) {
        const std::size_t at = line.find_first_not_of(" \t");
        const std::string text = at == std::string::npos ? std::string() : line.substr(at);
        if (text.starts_with("Sink Input #"))
            current = { std::stoi(text.substr(12)), false };
        else if (text.starts_with("Mute: "))
            current.muted = text == "Mute: yes";
        else if (text.starts_with("application.process.id = \""))
            result[std::stoi(text.substr(26))] = current;
    }
    return result;
}

bool isMuted(pid_t process)
{
    const auto inputs = sinkInputs();
    const auto found = inputs.find(process);
    return found != inputs.end() && found->second.muted;
}

// Four other programs play: the speech service's espeak-ng stream, a second process under the same
// name, the service's Festival stream, and one the user muted.
class PulseAudioStreamMuterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto inputs = sinkInputs();
                return inputs.contains(m_espeak->pid()) && inputs.contains(m_other->pid())
                    && inputs.contains(m_festival->pid()) && inputs.contains(m_mutedByUser->pid());
            },
            kBoundMilliseconds));
        pactl({ "set-sink-input-mute", std::to_string(sinkInputs().at(m_mutedByUser->pid()).index), "1" });
        ASSERT_TRUE(isMuted(m_mutedByUser->pid()));
    }

    StreamSelection serviceEspeak() const
    {
        return { { m_espeak->pid(), m_festival->pid(), m_mutedByUser->pid() }, { "speech-dispatcher-espeak-ng" } };
    }
    std::vector<bool> muted() const
    {
        const auto inputs = sinkInputs();
        std::vector<bool> result;
        for (const auto* program : { &m_espeak, &m_other, &m_festival, &m_mutedByUser })
            result.push_back(inputs.at((*program)->pid()).muted);
        return result;
    }

    std::unique_ptr<ChildProcess> m_espeak = otherProgram("speech-dispatcher-espeak-ng");
    std::unique_ptr<ChildProcess> m_other = otherProgram("speech-dispatcher-espeak-ng");
    std::unique_ptr<ChildProcess> m_festival = otherProgram("speech-dispatcher-festival");
    std::unique_ptr<ChildProcess> m_mutedByUser = otherProgram("speech-dispatcher-espeak-ng");
    PulseAudioStreamMuter m_muter;
};

const std::vector<bool> kNoneButTheUsers { false, false, false, true };

TEST_F(PulseAudioStreamMuterTest, MutesExactlyTheSelectedStreamsAndTakesBackOnlyItsOwnMutes)
{
    m_muter.prepare();
    m_muter.mute(serviceEspeak());
    ASSERT_TRUE(QTest::qWaitFor([&] { return isMuted(m_espeak->pid()); }, kBoundMilliseconds));
    EXPECT_EQ(muted(), (std::vector<bool> { true, false, false, true }));
    m_muter.unmute(StreamMuter::Unmute::Now);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isMuted(m_espeak->pid()); }, kBoundMilliseconds));
    EXPECT_EQ(muted(), kNoneButTheUsers) << "the user's own mute stays";
}

// A mute taken back once what the stream held has played lasts a moment longer; a mute asked for
// meanwhile keeps it.
TEST_F(PulseAudioStreamMuterTest, AMuteTakenBackOncePlayedOutLastsUntilThenUnlessMutedAgain)
{
    for (const bool mutedAgain : { true, false }) {
        SCOPED_TRACE(mutedAgain ? "muted again meanwhile" : "left to play out");
        m_muter.mute(serviceEspeak());
        ASSERT_TRUE(QTest::qWaitFor([&] { return isMuted(m_espeak->pid()); }, kBoundMilliseconds));
        m_muter.unmute(StreamMuter::Unmute::OncePlayedOut);
        if (mutedAgain) {
            m_muter.mute(serviceEspeak());
            EXPECT_FALSE(QTest::qWaitFor([&] { return !isMuted(m_espeak->pid()); }, 1500)) << "kept muted";
            m_muter.unmute(StreamMuter::Unmute::Now);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isMuted(m_espeak->pid()); }, kBoundMilliseconds));
        EXPECT_EQ(muted(), kNoneButTheUsers);
    }
}

// An unmute that comes before the server answered the mute, whether the connection was still being
// made or the streams were being listed: the mute never lands. Each next mute, of another stream, is
// answered after it on the same connection.
TEST_F(PulseAudioStreamMuterTest, AnUnmuteBeforeTheServerAnsweredLeavesNothingMuted)
{
    for (const char* moment : { "while connecting", "while listing" }) {
        SCOPED_TRACE(moment);
        m_muter.mute(serviceEspeak());
        m_muter.unmute(StreamMuter::Unmute::Now);
        m_muter.mute({ { m_other->pid() }, {} });
        ASSERT_TRUE(QTest::qWaitFor([&] { return isMuted(m_other->pid()); }, kBoundMilliseconds));
        EXPECT_EQ(muted(), (std::vector<bool> { false, true, false, true }));
        m_muter.unmute(StreamMuter::Unmute::Now);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isMuted(m_other->pid()); }, kBoundMilliseconds));
    }
}

// A muter that goes away takes its mutes back.
TEST_F(PulseAudioStreamMuterTest, AMuterThatEndsTakesItsMutesBack)
{
    {
        PulseAudioStreamMuter muter;
        muter.mute(serviceEspeak());
        ASSERT_TRUE(QTest::qWaitFor([&] { return isMuted(m_espeak->pid()); }, kBoundMilliseconds));
    }
    EXPECT_EQ(muted(), kNoneButTheUsers);
}

// The server remembers a mute for the program's next stream, so a run killed while a mute held
// would leave the speech service silent: the ledger names the muted streams while a mute holds, and
// the next muter made with it unmutes the streams it names.
TEST_F(PulseAudioStreamMuterTest, AMuteLeftByAKilledRunIsTakenBackByTheNextMuter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path ledger = folder.filePath("data/speech-muted").toStdString();
    {
        PulseAudioStreamMuter muter(ledger);
        muter.mute({ { m_festival->pid() }, { "speech-dispatcher-festival" } });
        ASSERT_TRUE(QTest::qWaitFor([&] { return isMuted(m_festival->pid()); }, kBoundMilliseconds));
        EXPECT_TRUE(std::filesystem::exists(ledger)) << "noted while the mute holds";
        muter.unmute(StreamMuter::Unmute::Now);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isMuted(m_festival->pid()); }, kBoundMilliseconds));
        EXPECT_FALSE(std::filesystem::exists(ledger)) << "gone once the mute is taken back";
    }

    // What a run killed mid-mute leaves: the stream muted and the ledger naming it.
    pactl({ "set-sink-input-mute", std::to_string(sinkInputs().at(m_festival->pid()).index), "1" });
    {
        std::ofstream out(ledger);
        out << "speech-dispatcher-festival\n";
    }
    PulseAudioStreamMuter next(ledger);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isMuted(m_festival->pid()); }, kBoundMilliseconds));
    EXPECT_EQ(muted(), kNoneButTheUsers) << "only the named streams";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(ledger); }, kBoundMilliseconds));
}

} // namespace

// Without a sound server nothing is muted and no call waits.
TEST(PulseAudioStreamMuterWithoutServerTest, DoesNothingAndWaitsForNothing)
{
    setenv("PULSE_SERVER", "unix:/nonexistent/sayloft-no-server", 1);
    {
        PulseAudioStreamMuter muter;
        muter.prepare();
        muter.mute({ { 1 }, {} });
        muter.unmute(StreamMuter::Unmute::Now);
        muter.mute({ { 1 }, {} });
    }
    unsetenv("PULSE_SERVER");
    SUCCEED();
}
