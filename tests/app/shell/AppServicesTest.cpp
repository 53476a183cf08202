#include "shell/AppServices.h"

#include "audio/FakeAudioOutput.h"
#include "coordinator/AppCoordinator.h"
#include "settings/ReadingSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace sayloft;

namespace {

// Samples louder than this count as speech, not silence.
constexpr float kAudible = 0.01f;

std::size_t audibleSamples(const std::vector<float>& samples)
{
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > kAudible; }));
}

} // namespace

// The whole program's road for a voice sample on the real backends: espeak-ng renders the sample,
// the coordinator's session speaks it to the end, and only the audio output is a recording one.
TEST(AppServicesTest, PreviewsAVoiceOnTheRealBackends)
{
    SteadyClock clock;
    FakeAudioOutput output(clock);
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    AppServices services([] { return false; }, AppServices::Replacements { .audio = &output });
    ReadingSettings settings(services.defaults());
    AppCoordinator coordinator(settings, services.ports());

    QSignalSpy states(&coordinator, &AppCoordinator::stateChanged);
    coordinator.previewVoice(std::nullopt);
    EXPECT_EQ(coordinator.previewingID(),
        settings.voiceIdentifier() ? QString::fromStdString(*settings.voiceIdentifier()) : QString("default"));
    const QDeadlineTimer deadline(20000);
    while (coordinator.state().isActive() && !deadline.hasExpired()) {
        states.wait(100);
    }
    EXPECT_EQ(coordinator.state(), SessionState::completed(ReadingEndReason::SelectionCompleted));
    EXPECT_EQ(coordinator.previewingID(), std::nullopt);
    // "This is how the selected voice sounds at the normal speed." takes well over a second to say.
    EXPECT_GT(audibleSamples(output.output()), static_cast<std::size_t>(AudioOutput::kSampleRate / 2));
    EXPECT_EQ(coordinator.stats().stats().totalWords, 0);
}
