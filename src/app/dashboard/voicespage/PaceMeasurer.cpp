/*
 * Runs the words-a-minute measuring as coroutines that share one Shared block with the measurer,
 * so a run keeps the calibrator alive after the page is gone. Runs queue behind the in-flight task
 * and write their figures into the settings. m_runs counts the runs asked for and not yet ended,
 * and setRuns emits measuringChanged only when that count crosses between zero and non-zero.
 */
#include "dashboard/voicespage/PaceMeasurer.h"

#include "common/SharedTask.h"
#include "settings/ReadingSettings.h"
#include "speech/PaceCalibrator.h"

#include <algorithm>
#include <limits>

namespace sayloft {

namespace {

using Figures = std::map<PacePreset, std::int64_t>;

ReadingSettings::MeasuredWPM toSettings(const Figures& figures)
{
    ReadingSettings::MeasuredWPM measured;
    for (const auto& [preset, perMinute] : figures) {
        // Figures are clamped into the int range; a value above INT_MAX is stored as INT_MAX.
        measured[preset] = static_cast<int>(
            std::clamp<std::int64_t>(perMinute, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return measured;
}

} // namespace

// Shared by the page's measurer and every run it started: a run that outlives the page keeps the
// calibrator (and the renderings it is waiting for) alive until it ends.
struct PaceMeasurer::Shared
{
    Shared(SpeechSynthesizer& synthesizer, Scheduler& scheduler)
        : calibrator(synthesizer, scheduler)
    {
    }
    PaceCalibrator calibrator;
    std::optional<SharedTask<Figures>> inFlight;
};

PaceMeasurer::PaceMeasurer(
    ReadingSettings& settings, SpeechSynthesizer& synthesizer, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_shared(std::make_shared<Shared>(synthesizer, scheduler))
{
}

PaceMeasurer::~PaceMeasurer() = default;

void PaceMeasurer::voiceMayHaveChanged()
{
    // An unset m_lastAsked means this was never called, so the first call always goes through.
    if (m_lastAsked && *m_lastAsked == m_settings.voiceIdentifier()) {
        return;
    }
    [[maybe_unused]] auto run = measureIfNeeded();
}

QCoro::Task<> PaceMeasurer::measureIfNeeded()
{
    const std::optional<std::string>& voice = m_settings.voiceIdentifier();
    m_lastAsked = voice;
    if (m_measuredFor && *m_measuredFor == voice && !m_settings.measuredWPM().empty()) {
        // Returns a task that has already finished, so callers can await either way; the run count
        // is left untouched.
        return []() -> QCoro::Task<> { co_return; }();
    }
    // Raised before the run starts, so isMeasuring() is already true when this returns.
    setRuns(m_runs + 1);
    // Guarded pointers and a shared_ptr copy are handed over instead of this, so after each
    // suspension the run can tell whether the page or the settings are gone.
    return run(QPointer<PaceMeasurer>(this), m_shared, QPointer<ReadingSettings>(&m_settings));
}

QCoro::Task<> PaceMeasurer::run(
    QPointer<PaceMeasurer> self, std::shared_ptr<Shared> shared, QPointer<ReadingSettings> settings)
{
    // One measurement at a time: the voice is read once the earlier ones have ended.
    while (shared->inFlight && !shared->inFlight->isFinished()) {
        // A copy of the shared task is held while it is awaited, so it stays alive even if a later
        // run replaces inFlight. The loop checks again because another waiting run may have
        // started first.
        const SharedTask<Figures> earlier = *shared->inFlight;
        QCoro::Task<Figures> waiting = earlier.result();
        co_await std::move(waiting);
    }
    if (!settings) {
        if (self) {
            self->setRuns(self->m_runs - 1);
        }
        co_return;
    }
    // The voice is read only after the wait, so a queued run measures the voice chosen last.
    const SharedTask<Figures> measuring(shared->calibrator.measure(settings->voiceIdentifier()));
    shared->inFlight = measuring;
    QCoro::Task<Figures> result = measuring.result();
    const Figures figures = co_await std::move(result);
    if (settings) {
        settings->setMeasuredWPM(toSettings(figures));
    }
    if (self) {
        self->m_measuredFor = settings ? settings->voiceIdentifier() : std::nullopt;
        self->setRuns(self->m_runs - 1);
    }
}

void PaceMeasurer::setRuns(int runs)
{
    const bool was = isMeasuring();
    m_runs = runs;
    // Values that stay on the same side of zero, such as a change from 2 to 1, emit nothing.
    if (was != isMeasuring()) {
        emit measuringChanged();
    }
}

} // namespace sayloft
