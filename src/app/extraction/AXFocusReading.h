#pragma once

#include "extraction/AXCursorResult.h"

#include <cstdint>
#include <optional>
#include <vector>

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

// The processes of the applications whose windows are on screen, as the accessibility layer tells
// them (empty, with a trace line, when it cannot tell), for a desktop that tells no application
// the keyboard or whose application with the keyboard does not hold the words seen on screen.
std::vector<std::int32_t> shownApplications(AccessibilityExtractor& extractor);

// The whole text an application shows, as focusedTextHint() gives it, for an application that is
// not known to have the keyboard: its element with the focused state when that holds text (a
// desktop that marks no window active may still mark the text view that has the keyboard), else
// its largest text area among the first kMaxShownElements elements of its windows, level by
// level: by its frame, and where frames are equal or unknown, by its length (the first
// kMaxShownTextAreas areas are weighed). Absent (with a trace line) when it shows no text, or when
// its focused element is a password field, which is never read. Never throws.
std::optional<AnchorRefinementHint> shownTextHint(AccessibilityExtractor& extractor, std::int32_t pid);

inline constexpr std::size_t kMaxShownElements = 400;
inline constexpr std::size_t kMaxShownTextAreas = 16;

} // namespace AXFocusReading
} // namespace sayloft
