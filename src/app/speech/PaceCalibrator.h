#pragma once

#include "PacePreset.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

class Scheduler;
class SpeechSynthesizer;

// Measures how many words a minute each pace gives with a system voice on this computer: renders a
// fixed passage silently once per pace, on the synthesizer's worker and never through an audio
// output, and turns the length of its audio into words per minute. Main thread; created by whoever
// shows measured paces (Voices page, settings, self test), which keeps it while measuring.
class PaceCalibrator
{
public:
    // 47 words of plain ASCII.
    static constexpr std::string_view kSamplePassage
        = "Reading speed depends on the voice, the language and the text itself. This short passage is used "
          "only to measure how many words per minute each pace setting produces on this computer with the "
          "voice you selected, so the numbers you see are measured rather than assumed.";
    // A rendering that has not ended by then counts as failed.
    static constexpr double kTimeoutSeconds = 20.0;

    // `synth` and `scheduler` must outlive the calibrator.
    PaceCalibrator(SpeechSynthesizer& synth, Scheduler& scheduler);
    PaceCalibrator(const PaceCalibrator&) = delete;
    PaceCalibrator& operator=(const PaceCalibrator&) = delete;

    // Words per minute for each preset, measured one after another in menu order with the given
    // voice (absent or not installed: the default voice). A preset whose rendering failed or timed
    // out is missing; never fails otherwise. Takes up to six time-outs.
    QCoro::Task<std::map<PacePreset, std::int64_t>> measure(std::optional<std::string> voiceIdentifier);

    // The passage's words: the pieces between runs of whitespace.
    static std::int64_t sampleWordCount();
    // words / seconds x 60, rounded to the nearest whole number, halves away from zero; nothing for
    // a duration that is not above 0.
    static std::optional<std::int64_t> wordsPerMinute(std::int64_t words, double seconds);

private:
    // Seconds of audio in the rendered passage, or nothing when it failed or timed out.
    QCoro::Task<std::optional<double>> duration(float rate, std::optional<std::string> voiceIdentifier);

    SpeechSynthesizer& m_synth;
    Scheduler& m_scheduler;
    QObject m_context; // deliveries and time-outs are dropped once the calibrator is gone
};

} // namespace sayloft
