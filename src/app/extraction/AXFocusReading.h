#pragma once

#include "extraction/AXCursorResult.h"

#include <cstdint>
#include <optional>

namespace sayloft {

class AccessibilityExtractor;

// Reads where the user works rather than where the pointer is: the focused element of the
// application that has the keyboard, from its text cursor on. Used where the pointer cannot be
// trusted (a Wayland session) and when the user asks for it. Stateless; the reading runs on the
// extractor's worker thread.
namespace AXFocusReading {

// The application that has the keyboard, as the accessibility layer tells it; absent when it
// cannot tell.
std::optional<std::int32_t> focusedApplication(AccessibilityExtractor& extractor);

// The text of the application's focused element from its text cursor on to the end, its
// paragraphs one body block each, the start moved to the beginning of the word the cursor is in.
// Absent (with a trace line saying why) when the focused element holds no text, no cursor or
// nothing after it. Throws the secureField ReadingError over a password field.
std::optional<AXCursorResult> fromTextCursor(AccessibilityExtractor& extractor, std::int32_t pid);

// The whole text of the application's focused element, up to kMaxContinuationUTF16 units, as a
// refinement hint whose blocks from an offset are the text's paragraphs from there, one body block
// each. Absent (with a trace line) when the element holds no text. Throws the secureField
// ReadingError over a password field.
std::optional<AnchorRefinementHint> focusedTextHint(AccessibilityExtractor& extractor, std::int32_t pid);

} // namespace AXFocusReading
} // namespace sayloft
