#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// Rewrites a few number notations into words before a text is spoken: a sign, a range dash,
// the plus-or-minus sign, magnitude letters (K, M, B/bn) and accounting negatives in parentheses.
// Pure; safe on any thread.
namespace NumberSpeech {

// The text with those notations spelled out; a text without any numeric character comes back unchanged.
std::u16string normalize(std::u16string_view text);

} // namespace NumberSpeech
} // namespace sayloft
