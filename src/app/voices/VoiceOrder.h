#pragma once

#include "settings/ElevenLabsRecords.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace sayloft {

// The order of the speech relay's voice list: by name, compared code point by code point after
// canonical composition (NFC), with no locale rules and no case folding, so "Zoe" comes before
// "adam" and a name with U+10000 or above comes after one with U+E000–U+FFFF at the same place.
// Stable: equal names keep the relay's order. Main thread or any other; pure functions.
namespace VoiceOrder {

// Whether `a` sorts before `b` by the rule above (both normalised here).
bool nameLess(const QString& a, const QString& b);

// The stable order of `names` as indexes into it: each name is normalised once.
std::vector<std::size_t> order(const std::vector<QString>& names);

// The voices sorted by name.
std::vector<ElevenLabsVoice> sortedByName(std::vector<ElevenLabsVoice> voices);

} // namespace VoiceOrder
} // namespace sayloft
