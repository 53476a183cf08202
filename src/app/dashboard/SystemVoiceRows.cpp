/*
 * Turns system voices and pace presets into display values for the voices list: rows with name,
 * accent, badge and state, the section header and subtitle, and a mapping between slider positions
 * and entries in kAllPacePresets.
 */
#include "dashboard/SystemVoiceRows.h"

#include "speech/VoiceCatalog.h"

#include <algorithm>
#include <cmath>

namespace sayloft::SystemVoiceRows {

std::vector<Row> rows(const std::vector<VoiceInfo>& voices, const std::optional<std::string>& chosenVoice,
    const std::optional<QString>& previewingID)
{
    std::vector<Row> result;
    result.reserve(voices.size());
    for (const VoiceInfo& voice : voices) {
        Row row;
        row.id = voice.id;
        row.name = QString::fromStdString(voice.name);
        row.detail = QString::fromStdString(VoiceCatalog::accent(voice.language));
        // Only the "Premium" and "Enhanced" quality strings get the badge. Other voices have none.
        if (voice.quality == "Premium" || voice.quality == "Enhanced") {
            row.badge = QStringLiteral("Natural");
        }
        row.selected = chosenVoice && *chosenVoice == voice.id;
        // The previewing id is a QString and the voice id a std::string, so the voice id is
        // converted before comparing.
        row.playing = previewingID && *previewingID == QString::fromStdString(voice.id);
        result.push_back(std::move(row));
    }
    return result;
}

QString header(bool elevenInUse)
{
    return elevenInUse ? QStringLiteral("System voices (used if ElevenLabs is unavailable)")
                       : QStringLiteral("System voices");
}

QString subtitle(const std::optional<QString>& lastVoiceUsed)
{
    return lastVoiceUsed ? QStringLiteral("Last reading used %1.").arg(*lastVoiceUsed)
                         : QStringLiteral("Pick a voice and a speed.");
}

int sliderPosition(PacePreset pace)
{
    const auto found = std::find(kAllPacePresets.begin(), kAllPacePresets.end(), pace);
    // A pace not found in kAllPacePresets falls back to position 1.
    return found == kAllPacePresets.end() ? 1 : static_cast<int>(found - kAllPacePresets.begin());
}

PacePreset presetAt(double position)
{
    const double last = static_cast<double>(kAllPacePresets.size() - 1);
    // NaN maps to position 1. Other values are rounded and clamped, so 2.6 gives 3 and -4 gives 0,
    // capped at the last index.
    const double rounded = std::isnan(position) ? 1.0 : std::clamp(std::round(position), 0.0, last);
    return kAllPacePresets[static_cast<std::size_t>(rounded)];
}

QString wordsPerMinute(const std::map<PacePreset, int>& measured, PacePreset pace)
{
    const auto found = measured.find(pace);
    // A pace with no measurement gives an empty string rather than a number.
    return found == measured.end() ? QString() : QStringLiteral("%1 words a minute").arg(found->second);
}

} // namespace sayloft::SystemVoiceRows
