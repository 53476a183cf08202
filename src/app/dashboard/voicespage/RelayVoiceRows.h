#pragma once

#include "settings/ElevenLabsRecords.h"
#include "voices/ElevenLabsVoiceLists.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What the relay voices section shows, from the relay's voices and the settings: the short names,
// the switch's title and one row per voice. Stateless; main thread.
namespace RelayVoiceRows {

// A stored voice name as shown: the text before its first " - ", the whole text without one. The
// relay's voices are ElevenLabs voices, named the same way.
using ElevenLabsVoiceLists::shortName;

// "Read with " and the chosen voice's short name, or "a premium voice" while no name is stored.
QString toggleTitle(const std::optional<std::string>& premiumVoiceName);

struct Row
{
    QString voiceID;
    QString name; // short
    QString detail; // the voice's labels in one line
    bool selected = false;
    bool playing = false;
    std::optional<QUrl> preview; // where its sample plays from; none: no sample button

    bool operator==(const Row&) const = default;
};

// One row per voice, in the order given.
std::vector<Row> rows(const std::vector<ElevenLabsVoice>& voices, const std::optional<std::string>& chosenVoiceID,
    const std::optional<QString>& previewingID);

} // namespace RelayVoiceRows
} // namespace sayloft
