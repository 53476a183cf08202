#include "SpeechSynthesizing.h"

namespace sayloft {

// Out of line so that each interface has one home for its vtable.
SpeechSynthesizerDelegate::~SpeechSynthesizerDelegate() = default;
SpeechSynthesizing::~SpeechSynthesizing() = default;

} // namespace sayloft
