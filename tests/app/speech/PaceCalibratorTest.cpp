/*
 * Checks how the calibrator turns one fixed 47-word passage into words per minute for each of six
 * pace presets. It renders the passage once per preset and converts each audio length to a rate.
 * The fake synthesizer runs on a manual clock and uses the queued plans in order, one per
 * rendering request. The manual scheduler's advances trigger the per-rendering time-outs. The last
 * test uses the real espeak-ng synthesizer on a timer scheduler and only checks that the results
 * are ordered and plausible.
 */
#include "speech/PaceCalibrator.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "common/Scheduler.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/FakeSpeechSynthesizer.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Result = std::map<PacePreset, std::int64_t>;

// A rendering of `frames` frames at `rate`, in chunks of at most a second, after `renderSeconds`.
FakeSpeechSynthesizer::Plan audioPlan(std::int64_t frames, int rate, bool ends = true, double renderSeconds = 0.0)
{
    FakeSpeechSynthesizer::Plan plan;
    while (frames > 0) {
        // With rate zero the chunk takes all the remaining frames, so the loop still ends. For
        // example, 441000 frames at 22050 give 20 one-second chunks.
        const std::int64_t n = std::min<std::int64_t>(frames, rate > 0 ? rate : frames);
        FakeSpeechSynthesizer::Step step;
        // Only the first step waits, so renderSeconds is the delay before any audio arrives. Later
        // chunks follow at once.
        step.seconds = plan.empty() ? renderSeconds : 0.0;
        step.chunk.audio = { std::vector<float>(static_cast<std::size_t>(n), 0.1f), rate };
        plan.push_back(std::move(step));
        frames -= n;
    }
    // The closing step carries no audio, only the rate and isLast. Leaving it out models a
    // rendering that never ends.
    if (ends) {
        FakeSpeechSynthesizer::Step last;
        last.chunk.audio.sampleRate = rate;
        last.chunk.isLast = true;
        plan.push_back(std::move(last));
    }
    return plan;
}

class PaceCalibratorTest : public ::testing::Test
{
protected:
    // Starts measuring; the renderings run as the test moves the clock.
    QCoro::Task<Result> start(std::optional<std::string> voice = std::nullopt)
    {
        // Returns the calibrator's task; each test drives the fake synthesizer and scheduler
        // itself to move it forward.
        return m_calibrator.measure(std::move(voice));
    }

    ManualClock m_clock;
    FakeSpeechSynthesizer m_synth { m_clock };
    ManualScheduler m_scheduler { m_clock };
    PaceCalibrator m_calibrator { m_synth, m_scheduler };
};

// Runs a task that finishes without the event loop, driving the fake synthesizer until it is done.
template <typename Drive> Result runMeasurement(QCoro::Task<Result> task, Drive drive)
{
    // The collector is kept in a local so the outcome keeps being filled while the loop drives.
    auto outcome = std::make_shared<TaskOutcome<Result>>();
    auto collector = collectOutcome(std::move(task), outcome, QPointer<QEventLoop>());
    // Driving at most 100 times keeps a stalled measurement from hanging. It then fails the
    // expectation below and yields an empty result.
    for (int i = 0; i < 100 && !outcome->finished; ++i)
        drive();
    EXPECT_TRUE(outcome->finished);
    return outcome->value.value_or(Result {});
}

} // namespace

TEST(PaceCalibratorWordsTest, CountsThePassageAndRoundsHalvesUp)
{
    EXPECT_EQ(PaceCalibrator::sampleWordCount(), 47);
    // 47 words × 60 / 20 s = 141. Over 8 s it is 352.5, which rounds up to 353. Zero or negative
    // seconds give no rate.
    EXPECT_EQ(PaceCalibrator::wordsPerMinute(47, 20.0), 141);
    EXPECT_EQ(PaceCalibrator::wordsPerMinute(47, 8.0), 353); // 352.5
    EXPECT_EQ(PaceCalibrator::wordsPerMinute(47, 0.0), std::nullopt);
    EXPECT_EQ(PaceCalibrator::wordsPerMinute(47, -1.0), std::nullopt);
}

TEST_F(PaceCalibratorTest, TurnsTheLengthOfTheAudioIntoWordsPerMinute)
{
    struct Case
    {
        std::int64_t frames;
        int rate;
        std::int64_t wordsPerMinute;
    };
    const Case cases[] = {
        { 441000, 22050, 141 }, // 20 s
        { 176400, 22050, 353 }, // 8 s: 352.5 rounds up
        { 24000 * 15, 24000, 188 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Six plans are queued, one per preset, because each rendering consumes the next plan.
        for (int i = 0; i < 6; ++i)
            m_synth.queuePlan(audioPlan(c.frames, c.rate));
        const Result result = runMeasurement(start(), [&] { m_synth.deliverDue(); });
        EXPECT_EQ(result.size(), 6u);
        for (const auto& [preset, perMinute] : result)
            EXPECT_EQ(perMinute, c.wordsPerMinute) << toString(preset);
    }
}

TEST_F(PaceCalibratorTest, RendersThePassageAtEachPresetRateInOrder)
{
    m_synth.setVoices({ { "v/en", "English", "en-GB", "Default" } }, "v/en");
    // The requested voice is not among the installed ones, so every rendering uses the default
    // "v/en".
    runMeasurement(start(std::string("v/missing")), [&] { m_synth.deliverDue(); });
    ASSERT_EQ(m_synth.requests().size(), 6u);
    std::vector<float> rates;
    for (const auto& request : m_synth.requests()) {
        rates.push_back(request.request.rate);
        EXPECT_EQ(request.request.text,
            u"Reading speed depends on the voice, the language and the text itself. This "
            u"short passage is used only to measure how many words per minute each pace "
            u"setting produces on this computer with the voice you selected, so the "
            u"numbers you see are measured rather than assumed.");
        EXPECT_EQ(request.voice, "v/en"); // not installed: the default voice
    }
    // The rates follow the presets' order, from slow to maximum.
    EXPECT_EQ(rates, (std::vector<float> { 0.30f, 0.50f, 0.55f, 0.60f, 0.65f, 0.72f }));
}

TEST_F(PaceCalibratorTest, LeavesOutWhatGaveNoAudioOrNeverEnded)
{
    m_synth.queuePlan(audioPlan(441000, 22050)); // slow: fine
    m_synth.queuePlan(audioPlan(0, 22050)); // normal: no audio at all
    m_synth.queuePlan(audioPlan(441000, 22050, false)); // fast: never ends
    m_synth.queuePlan(audioPlan(441000, 0)); // faster: no sample rate
    m_synth.queuePlan(audioPlan(441000, 22050, true, 25.0)); // very fast: ends after the time-out
    m_synth.queuePlan(audioPlan(441000, 22050)); // maximum: fine
    const Result result = runMeasurement(start(), [&] {
        m_synth.deliverDue();
        // Each drive step moves the scheduler 5 s. The rendering delayed 25 s is outlasted by the
        // time-out, while the others answer at once.
        m_scheduler.advance(5.0);
    });
    // Only presets whose rendering ended with audio and a sample rate before the time-out get an
    // entry.
    EXPECT_EQ(result, (Result { { PacePreset::Slow, 141 }, { PacePreset::Maximum, 141 } }));
}

TEST_F(PaceCalibratorTest, RenderingsThatNeverEndGiveNothingAfterSixTimeOutsAndLateAudioChangesNothing)
{
    for (int i = 0; i < 6; ++i) {
        // Audio at once and more 25 s later, but never the end of the rendering.
        FakeSpeechSynthesizer::Plan plan = audioPlan(22050, 22050, false);
        FakeSpeechSynthesizer::Plan late = audioPlan(22050, 22050, false, 25.0);
        plan.insert(plan.end(), late.begin(), late.end());
        m_synth.queuePlan(std::move(plan));
    }
    auto outcome = std::make_shared<TaskOutcome<Result>>();
    auto collector = collectOutcome(start(), outcome, QPointer<QEventLoop>());
    // Each time-out abandons one rendering and starts the next, so five time-outs leave the sixth
    // still pending.
    for (int i = 0; i < 5; ++i) {
        m_synth.deliverDue();
        m_scheduler.advance(PaceCalibrator::kTimeoutSeconds);
        EXPECT_FALSE(outcome->finished);
    }
    m_synth.deliverDue();
    m_scheduler.advance(PaceCalibrator::kTimeoutSeconds);
    ASSERT_TRUE(outcome->finished);
    // Exactly six time-outs have passed on the clock, one per rendering.
    EXPECT_EQ(m_clock.now(), 6 * PaceCalibrator::kTimeoutSeconds);
    EXPECT_EQ(outcome->value, Result {});
    EXPECT_EQ(m_synth.requests().size(), 6u);
    // Releasing the late audio after the measurement is over must not change the result.
    m_synth.advance(1000.0);
    EXPECT_EQ(outcome->value, Result {});
}

TEST(PaceCalibratorWithEspeakTest, MeasuresEveryPresetFasterThanTheOneBefore)
{
    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    TimerScheduler scheduler;
    PaceCalibrator calibrator(synth, scheduler);
    // Uses a real synthesizer and timer, so the wait is bounded rather than driven.
    const TaskOutcome<Result> outcome = awaitTask(calibrator.measure(std::nullopt), 10000);
    ASSERT_TRUE(outcome.finished);
    const Result result = *outcome.value;
    ASSERT_EQ(result.size(), 6u);
    std::int64_t previous = 0;
    // The map is ordered by preset, so each faster preset must measure strictly more words per
    // minute.
    for (const auto& [preset, perMinute] : result) {
        EXPECT_GT(perMinute, previous) << toString(preset);
        previous = perMinute;
    }
    EXPECT_GT(result.at(PacePreset::Normal), 120);
    EXPECT_LT(result.at(PacePreset::Normal), 230);
}
