#include "NumberSpeech.h"

namespace sayloft::NumberSpeech {

std::u16string normalize(std::u16string_view text)
{
    return std::u16string(text);
}

} // namespace sayloft::NumberSpeech
