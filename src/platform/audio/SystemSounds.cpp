#include "audio/SystemSounds.h"

namespace sayloft {

std::string_view toString(SystemSound sound)
{
    switch (sound) {
    case SystemSound::Tink:
        return "Tink";
    case SystemSound::Pop:
        return "Pop";
    }
    return "Tink";
}

// Out of line so that the interface has one home for its vtable.
SystemSounds::~SystemSounds() = default;

} // namespace sayloft
