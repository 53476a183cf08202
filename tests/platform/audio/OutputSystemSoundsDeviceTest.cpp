#include "audio/OutputSystemSounds.h"
#include "audio/PulseAudioOutput.h"

#include "ChildProcess.h"
#include "Clock.h"
#include "PulseAudioServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace sayloft;

using sayloft::test::PulseAudioServer;

namespace {

constexpr int kBoundMilliseconds = 10000; // the server may stall for about two seconds at first

// How many frames of the sound carry sound once the server has it at 24000 Hz, as the recording
// counts them.
std::size_t soundingFramesOf(SystemSound sound)
{
    const auto buffer = OutputSystemSounds::load(sound);
    std::size_t sounding = 0;
    for (const float sample : buffer->samples)
        sounding += std::fabs(sample) > 0.01f ? 1 : 0;
    return sounding * AudioOutput::kSampleRate / static_cast<std::size_t>(buffer->sampleRate);
}

// Plays each sound once it is due, after the one before it was heard, and expects each at the
// null sink: at least half of its sounding frames reach the recording.
void expectEachSoundHeard(PulseAudioServer& server, OutputSystemSounds& sounds, const std::vector<SystemSound>& due)
{
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = server.record(recording);
    ASSERT_TRUE(recorder);
    // The recorder connects in its own time (slowly to a server just started): a sound played
    // before it listens would be missed by the recording, not by the ear.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(recording, error) > 0 && !error;
        },
        kBoundMilliseconds));
    std::size_t heard = 0;
    for (std::size_t i = 0; i < due.size(); ++i) {
        SCOPED_TRACE("sound " + std::to_string(i + 1) + ", " + std::string(toString(due[i])));
        sounds.play(due[i]);
        const std::size_t expected = heard + soundingFramesOf(due[i]) / 2;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return PulseAudioServer::soundingFrames(recording) >= expected; }, kBoundMilliseconds))
            << PulseAudioServer::soundingFrames(recording) - heard << " of " << soundingFramesOf(due[i])
            << " frames reached the sink";
        heard = PulseAudioServer::soundingFrames(recording);
    }
}

} // namespace

// Saves with and without a highlight, one after another, each heard; then the sound server goes
// away and comes back (ended cleanly, or killed), and each later sound is heard on the new server
// without restarting the program.
TEST(OutputSystemSoundsDeviceTest, EverySoundIsHeardAlsoAfterTheSoundServerRestarts)
{
    PulseAudioServer& server = *PulseAudioServer::current();
    SteadyClock clock;
    PulseAudioOutput output(clock);
    OutputSystemSounds sounds(output);
    const std::vector<SystemSound> due { SystemSound::Pop, SystemSound::Tink, SystemSound::Pop, SystemSound::Pop,
        SystemSound::Tink, SystemSound::Pop, SystemSound::Tink, SystemSound::Tink, SystemSound::Pop, SystemSound::Pop };
    expectEachSoundHeard(server, sounds, due);

    const std::vector<std::pair<std::string, std::function<void()>>> restarts {
        { "ended", [&] { server.stop(); } },
        { "killed", [&] { server.crash(); } },
    };
    for (const auto& [name, end] : restarts) {
        SCOPED_TRACE("server " + name);
        end();
        ASSERT_TRUE(server.start()) << server.log();
        expectEachSoundHeard(server, sounds, { SystemSound::Pop, SystemSound::Tink, SystemSound::Pop });
    }
}
