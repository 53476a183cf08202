#include "dashboard/voicespage/PaceMeasurer.h"

#include "AsyncTestSupport.h"
#include "common/Scheduler.h"
#include "coordinator/CoordinatorHarness.h"
#include "defaults/FakeDefaults.h"
#include "settings/ReadingSettings.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/PaceCalibrator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// The voices of the renderings of the sample passage, in the order asked.
std::vector<std::string> measuredVoices(const FakeSpeechSynthesizer& synthesizer)
{
    const std::u16string passage(PaceCalibrator::kSamplePassage.begin(), PaceCalibrator::kSamplePassage.end());
    std::vector<std::string> voices;
    for (const auto& request : synthesizer.requests()) {
        if (request.request.text == passage) {
            voices.push_back(request.request.voiceIdentifier.value_or("-"));
        }
    }
    return voices;
}

std::vector<std::string> times(std::size_t n, const std::string& voice)
{
    return std::vector<std::string>(n, voice);
}

// Six renderings (one per pace) of each voice's measurement, the voices one after another.
std::vector<std::string> measurementsOf(std::initializer_list<std::string> voices)
{
    std::vector<std::string> all;
    for (const std::string& voice : voices) {
        const auto six = times(6, voice);
        all.insert(all.end(), six.begin(), six.end());
    }
    return all;
}

class PaceMeasurerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.synthesizer.setVoices({ defaultVoice("v1", "Alan"), defaultVoice("v2", "Bea") }, "v1");
        h.start();
        // Each chunk takes 10 ms to render, so a measurement is under way for a while.
        h.synthesizer.setRenderSeconds(0.01);
    }

    std::unique_ptr<PaceMeasurer> makeMeasurer()
    {
        return std::make_unique<PaceMeasurer>(h.settings(), h.synthesizer, h.scheduler);
    }

    CoordinatorHarness h;
};

} // namespace

TEST_F(PaceMeasurerTest, MeasuresAVoiceOnceAndAgainAfterTheVoiceChanges)
{
    auto measurer = makeMeasurer();
    QSignalSpy measuring(measurer.get(), &PaceMeasurer::measuringChanged);
    measurer->voiceMayHaveChanged();
    EXPECT_TRUE(measurer->isMeasuring());
    h.advance(5.0);
    EXPECT_FALSE(measurer->isMeasuring());
    EXPECT_EQ(measuring.count(), 2);
    EXPECT_EQ(measuredVoices(h.synthesizer), times(6, "-"));
    // 47 words in 4.7 s of audio at every pace.
    ASSERT_EQ(h.settings().measuredWPM().size(), 6U);
    EXPECT_EQ(h.settings().measuredWPM().at(PacePreset::Fast), 600);

    // Showing the figures again, or choosing the same (default) voice, measures nothing.
    [[maybe_unused]] auto again = measurer->measureIfNeeded();
    h.settings().setVoiceIdentifier(std::nullopt);
    measurer->voiceMayHaveChanged();
    h.advance(5.0);
    EXPECT_EQ(measuredVoices(h.synthesizer).size(), 6U);

    h.settings().setVoiceIdentifier("v2");
    measurer->voiceMayHaveChanged();
    h.settings().setVoiceIdentifier("v2");
    measurer->voiceMayHaveChanged();
    h.advance(5.0);
    EXPECT_EQ(measuredVoices(h.synthesizer), measurementsOf({ "-", "v2" }));

    // A new page (measurer) measures the current voice again when shown.
    auto next = makeMeasurer();
    next->voiceMayHaveChanged();
    h.advance(5.0);
    EXPECT_EQ(measuredVoices(h.synthesizer).size(), 18U);
}

TEST_F(PaceMeasurerTest, AVoiceChangeWhileMeasuringWaitsForTheRunningMeasurement)
{
    auto measurer = makeMeasurer();
    measurer->voiceMayHaveChanged();
    h.advance(0.3);
    ASSERT_EQ(measuredVoices(h.synthesizer).size(), 1U);

    h.settings().setVoiceIdentifier("v2");
    measurer->voiceMayHaveChanged();
    h.advance(0.3);
    // Still the first measurement's renderings only, one after another.
    EXPECT_EQ(measuredVoices(h.synthesizer), times(measuredVoices(h.synthesizer).size(), "-"));
    h.advance(10.0);
    EXPECT_EQ(measuredVoices(h.synthesizer), measurementsOf({ "-", "v2" }));
    EXPECT_FALSE(measurer->isMeasuring());
    EXPECT_EQ(h.settings().measuredWPM().size(), 6U);

    // Both measured: v2 is held now, so asking again measures nothing.
    [[maybe_unused]] auto again = measurer->measureIfNeeded();
    h.advance(5.0);
    EXPECT_EQ(measuredVoices(h.synthesizer).size(), 12U);
}

TEST_F(PaceMeasurerTest, AMeasurementOutlivesThePageThatStartedIt)
{
    auto measurer = makeMeasurer();
    measurer->voiceMayHaveChanged();
    h.advance(0.3);
    measurer.reset();
    h.advance(5.0);
    EXPECT_EQ(measuredVoices(h.synthesizer).size(), 6U);
    EXPECT_EQ(h.settings().measuredWPM().size(), 6U);
}

TEST(PaceMeasurerWithEspeakTest, MeasuresTheDefaultVoiceOnce)
{
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    EspeakSynthesizer synthesizer([] { return std::vector<std::string> { "en-US" }; });
    TimerScheduler scheduler;
    PaceMeasurer measurer(settings, synthesizer, scheduler);
    const TaskOutcome<void> outcome = awaitTask(measurer.measureIfNeeded(), 15000);
    ASSERT_TRUE(outcome.finished);
    ASSERT_EQ(settings.measuredWPM().size(), 6U);
    EXPECT_GT(settings.measuredWPM().at(PacePreset::Normal), 120);
    EXPECT_LT(settings.measuredWPM().at(PacePreset::Normal), settings.measuredWPM().at(PacePreset::Fast));
    EXPECT_FALSE(measurer.isMeasuring());
}
