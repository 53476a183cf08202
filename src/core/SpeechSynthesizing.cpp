#include "SpeechSynthesizing.h"

namespace sayloft {

// Out of line so that each interface has one home for its vtable.
SpeechSynthesizerDelegate::~SpeechSynthesizerDelegate() = default;
SpeechSynthesizing::~SpeechSynthesizing() = default;

void SpeechSynthesizing::beginParagraph(const std::u16string& /*text*/) { }

} // namespace sayloft
