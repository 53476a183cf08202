#include "speech/PaceCalibrator.h"

#include "NumberConversion.h"
#include "common/Scheduler.h"
#include "speech/SpeechSynthesizer.h"

#include <cctype>
#include <cmath>
#include <coroutine>
#include <memory>
#include <utility>

namespace sayloft {

namespace {

// One rendering's outcome, decided by whichever comes first: its last chunk or the time-out. Both
// arrive on the main thread, so the first to come resumes the waiting task and the other finds it done.
struct Measurement
{
    std::int64_t frames = 0;
    int sampleRate = 0;
    bool done = false;
    std::optional<double> seconds;
    std::coroutine_handle<> waiter;

    void finish(std::optional<double> result)
    {
        if (done)
            return;
        done = true;
        seconds = result;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

class MeasurementAwaiter
{
public:
    explicit MeasurementAwaiter(std::shared_ptr<Measurement> measurement)
        : m_measurement(std::move(measurement))
    {
    }
    bool await_ready() const noexcept { return m_measurement->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_measurement->waiter = waiter; }
    std::optional<double> await_resume() const { return m_measurement->seconds; }

private:
    std::shared_ptr<Measurement> m_measurement;
};

} // namespace

PaceCalibrator::PaceCalibrator(SpeechSynthesizer& synth, Scheduler& scheduler)
    : m_synth(synth)
    , m_scheduler(scheduler)
{
}

std::int64_t PaceCalibrator::sampleWordCount()
{
    std::int64_t words = 0;
    bool inWord = false;
    for (char c : kSamplePassage) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

std::optional<std::int64_t> PaceCalibrator::wordsPerMinute(std::int64_t words, double seconds)
{
    if (!(seconds > 0.0))
        return std::nullopt;
    return saturatingInt(std::round(static_cast<double>(words) / seconds * 60.0));
}

QCoro::Task<std::map<PacePreset, std::int64_t>> PaceCalibrator::measure(std::optional<std::string> voiceIdentifier)
{
    const std::int64_t words = sampleWordCount();
    std::map<PacePreset, std::int64_t> result;
    for (const PacePreset preset : kAllPacePresets) {
        // Only resumed while the calibrator lives: its context carries every delivery and time-out.
        // A named task, not a temporary, in the co_await: GCC 12 may destroy such a temporary twice.
        QCoro::Task<std::optional<double>> rendering = duration(rate(preset), voiceIdentifier);
        const std::optional<double> seconds = co_await std::move(rendering);
        if (const auto perMinute = seconds ? wordsPerMinute(words, *seconds) : std::nullopt)
            result[preset] = *perMinute;
    }
    co_return result;
}

QCoro::Task<std::optional<double>> PaceCalibrator::duration(float rate, std::optional<std::string> voiceIdentifier)
{
    auto measurement = std::make_shared<Measurement>();
    SynthesisRequest request { std::u16string(kSamplePassage.begin(), kSamplePassage.end()), std::move(voiceIdentifier),
        rate };
    // The rendering is left to run when the time-out wins; whatever it delivers later is ignored.
    m_synth.render(std::move(request), &m_context, [measurement](SynthesisChunk chunk) {
        if (measurement->done)
            return;
        if (!chunk.audio.samples.empty()) {
            measurement->frames += static_cast<std::int64_t>(chunk.audio.samples.size());
            measurement->sampleRate = chunk.audio.sampleRate;
        }
        if (chunk.isLast) {
            measurement->finish(measurement->sampleRate > 0
                    ? std::optional<double>(static_cast<double>(measurement->frames) / measurement->sampleRate)
                    : std::nullopt);
        }
    });
    m_scheduler.schedule(kTimeoutSeconds, &m_context, [measurement] { measurement->finish(std::nullopt); });
    MeasurementAwaiter outcome(measurement);
    co_return co_await outcome;
}

} // namespace sayloft
