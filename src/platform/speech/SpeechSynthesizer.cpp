#include "speech/SpeechSynthesizer.h"

#include "speech/LanguageTag.h"

namespace sayloft {

const VoiceInfo* mainVoiceOf(std::string_view language, const std::vector<VoiceInfo>& voices)
{
    const VoiceInfo* first = nullptr;
    for (const VoiceInfo& voice : voices) {
        if (LanguageTag::primary(voice.language) != language)
            continue;
        const std::size_t slash = voice.id.rfind('/');
        if (voice.id.substr(slash == std::string::npos ? 0 : slash + 1) == language)
            return &voice;
        if (!first)
            first = &voice;
    }
    return first;
}

SpeechSynthesizer::SpeechSynthesizer(QObject* parent)
    : QObject(parent)
{
}

// Out of line so that the interface has one home for its vtable.
SpeechSynthesizer::~SpeechSynthesizer() = default;

} // namespace sayloft
