#include "audio/AudioOutput.h"

namespace sayloft {

// Out of line so that the interface has one home for its vtable.
AudioOutput::~AudioOutput() = default;

} // namespace sayloft
