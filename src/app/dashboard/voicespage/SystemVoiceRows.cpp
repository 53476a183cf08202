/*
 * Maps the featured system voices and the settings to row data, and builds the Voices page's
 * header, subtitle and words-a-minute strings. Each function reads only its arguments and
 * VoiceCatalog.
 */
#include "dashboard/voicespage/SystemVoiceRows.h"

#include "speech/VoiceCatalog.h"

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
        // The engine names the group the voice belongs to; the program's own espeak-ng needs no name.
        row.detail = QString::fromStdString(VoiceCatalog::accent(voice.language));
        // With a non-empty engine name E and an accent A, the detail reads "E · A"; with an empty
        // engine name, just "A".
        if (!voice.engine.empty())
            row.detail = QString::fromStdString(voice.engine) + QStringLiteral(" · ") + row.detail;
        if (VoiceCatalog::isNatural(voice)) {
            row.badge = QStringLiteral("Natural");
        }
        row.selected = chosenVoice && *chosenVoice == voice.id;
        // Voice IDs are std::string here, so the previewing ID is compared after conversion.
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

QString wordsPerMinute(const std::map<PacePreset, int>& measured, PacePreset pace)
{
    const auto found = measured.find(pace);
    // A map holding 210 for the current pace gives "210 words a minute". An unmeasured pace gives
    // an empty string, which VoicesPage::updatePace uses to hide the figure.
    return found == measured.end() ? QString() : QStringLiteral("%1 words a minute").arg(found->second);
}

} // namespace sayloft::SystemVoiceRows
