#pragma once

#include "PacePreset.h"
#include "speech/SpeechSynthesizer.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What the Voices page shows of the system voices and the pace, from the voices and the settings.
// Stateless; main thread.
namespace SystemVoiceRows {

struct Row
{
    std::string id;
    QString name;
    QString detail; // the accent or region of its language
    std::optional<QString> badge; // "Natural" for a Premium or Enhanced voice
    bool selected = false;
    bool playing = false;

    bool operator==(const Row&) const = default;
};

// One row per voice, in the order given.
std::vector<Row> rows(const std::vector<VoiceInfo>& voices, const std::optional<std::string>& chosenVoice,
    const std::optional<QString>& previewingID);

// The system voices' header; it says when the user's own online voice reads instead.
QString header(bool elevenInUse);

// The page's subtitle: the voice of the last reading, when there was one this run.
QString subtitle(const std::optional<QString>& lastVoiceUsed);

// "n words a minute" for the pace when it has been measured; empty otherwise.
QString wordsPerMinute(const std::map<PacePreset, int>& measured, PacePreset pace);

} // namespace SystemVoiceRows
} // namespace sayloft
