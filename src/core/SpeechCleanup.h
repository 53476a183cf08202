#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// Strips from a text what a listener should not hear (web addresses become "link to" and the host;
// markdown marks, pipe-table bars, emoji, icon glyphs, decorative symbols, divider runs and
// bracketed reference markers go) and tidies the spacing the removals leave. Mathematics, money
// and units stay. Safe on any thread; the switch is one process-wide atomic flag.
namespace SpeechCleanup {

// The user's "Skip symbols, emoji and formatting marks" switch; on until set otherwise. When off,
// clean() and removingReferenceMarkers() return their input unchanged.
bool enabled();
void setEnabled(bool on);

// The text prepared for speech (UTF-16 in and out); may be empty.
std::u16string clean(std::u16string_view text);

// The text without bracketed reference markers such as "[12]" or "[citation needed]" (and one
// white-space character before each).
std::u16string removingReferenceMarkers(std::u16string_view text);

// Whether one user-perceived character (an extended grapheme cluster) survives the character filter.
bool keep(std::u16string_view character);

} // namespace SpeechCleanup
} // namespace sayloft
