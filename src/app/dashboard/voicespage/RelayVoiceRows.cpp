/*
 * Turns the relay's voices and the stored choices into what the premium section shows: the
 * switch's title, and one row per voice with its short name, subtitle, selected and playing flags,
 * and sample address.
 */
#include "dashboard/voicespage/RelayVoiceRows.h"

#include "voices/PreviewAddress.h"

namespace sayloft::RelayVoiceRows {

QString toggleTitle(const std::optional<std::string>& premiumVoiceName)
{
    return QStringLiteral("Read with ")
        + (premiumVoiceName ? shortName(QString::fromStdString(*premiumVoiceName)) : QStringLiteral("a premium voice"));
}

std::vector<Row> rows(const std::vector<ElevenLabsVoice>& voices, const std::optional<std::string>& chosenVoiceID,
    const std::optional<QString>& previewingID)
{
    std::vector<Row> result;
    result.reserve(voices.size());
    for (const ElevenLabsVoice& voice : voices) {
        Row row;
        row.voiceID = voice.voice_id;
        row.name = shortName(voice.name);
        row.detail = voice.subtitle();
        // The stored ID is a std::string, converted before comparing; with no stored ID, no row is
        // selected.
        row.selected = chosenVoiceID && QString::fromStdString(*chosenVoiceID) == voice.voice_id;
        row.playing = previewingID && *previewingID == voice.voice_id;
        row.preview = previewAddress(voice.preview_url);
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace sayloft::RelayVoiceRows
