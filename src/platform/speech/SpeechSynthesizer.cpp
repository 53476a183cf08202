#include "speech/SpeechSynthesizer.h"

namespace sayloft {

SpeechSynthesizer::SpeechSynthesizer(QObject* parent)
    : QObject(parent)
{
}

// Out of line so that the interface has one home for its vtable.
SpeechSynthesizer::~SpeechSynthesizer() = default;

} // namespace sayloft
