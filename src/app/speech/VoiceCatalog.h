#pragma once

#include "speech/SpeechSynthesizer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class SystemSpeechEngine;

// Chooses among the installed system voices for the user's language: prefers natural voices (quality
// "Premium" or "Enhanced") and pushes robotic ones down. Stateless: every call reads the engine's
// voices and the preferred languages anew, so it follows voices installed or removed meanwhile.
// espeak-ng's voices are all "Default", so on a stock system there is no natural voice. Main thread.
namespace VoiceCatalog {

// The best natural voice whose language shares the preferred language's first two letters.
std::optional<VoiceInfo> bestNatural(const SystemSpeechEngine& engine);
bool hasNaturalVoice(const SystemSpeechEngine& engine);
// Whether a voice is a natural one: of quality "Premium" or "Enhanced".
bool isNatural(const VoiceInfo& voice);

// Per engine (in the order availableVoices() lists them, so espeak-ng first), at most `limit` (1 or
// more) voices of the preferred language, natural ones first and at most one other voice per
// language code, robotic voices left out; the `current` voice is kept in the list (in its engine's
// group, in place of the group's last one) when it is installed.
std::vector<VoiceInfo> featured(const SystemSpeechEngine& engine, int limit, const std::optional<std::string>& current);

// A voice's name as pickers list it: other engines' voices say whose they are ("kal (Festival)"),
// the program's own espeak-ng voices go by their name alone.
std::string nameWithEngine(const VoiceInfo& voice);

// A display name for a voice's language code: "American", "British" and the like for English codes,
// otherwise the name of its region in the current locale, or the code itself when there is none.
std::string accent(std::string_view code);

// This system has no voice-download pane to open: does nothing and returns false.
bool openVoiceDownloads();

} // namespace VoiceCatalog
} // namespace sayloft
