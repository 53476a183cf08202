#pragma once

#include "PacePreset.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace sayloft {

class ReadingSettings;
class Scheduler;
class SpeechSynthesizer;

// The Voices page's words-a-minute measuring: measures the chosen system voice once per page while
// the settings hold figures for it, and again whenever the voice changes. A measurement outlives
// the page that started it: the calibrator is shared with the running task, the figures still reach
// the settings, and the page's own state (isMeasuring) is written only while this object exists.
// A run that starts while another measures waits for it, so the calibrator renders one passage at
// a time and the figures written last are those of the voice chosen last. Main thread; a child of
// the page. The synthesizer, the scheduler and the settings outlive every run.
class PaceMeasurer final : public QObject
{
    Q_OBJECT

public:
    PaceMeasurer(
        ReadingSettings& settings, SpeechSynthesizer& synthesizer, Scheduler& scheduler, QObject* parent = nullptr);
    ~PaceMeasurer() override;

    // A measurement has been asked for and has not ended yet.
    bool isMeasuring() const { return m_runs > 0; }

    // Measures the chosen voice unless this page measured it already and its figures are still held.
    // The page calls it when it is shown and whenever the chosen voice changes. The returned task
    // ends when the run does; nobody has to await it.
    QCoro::Task<> measureIfNeeded();
    // measureIfNeeded() when the chosen voice differs from the one of the last call (the settings
    // announce every assignment, also of the same voice).
    void voiceMayHaveChanged();

signals:
    void measuringChanged();

private:
    struct Shared;
    static QCoro::Task<> run(
        QPointer<PaceMeasurer> self, std::shared_ptr<Shared> shared, QPointer<ReadingSettings> settings);
    void setRuns(int runs);

    ReadingSettings& m_settings;
    std::shared_ptr<Shared> m_shared;
    // Not measured yet; measured with no voice chosen (an empty inner value); measured for a voice.
    std::optional<std::optional<std::string>> m_measuredFor;
    std::optional<std::optional<std::string>> m_lastAsked; // the voice of the last call
    int m_runs = 0;
};

} // namespace sayloft
