#pragma once

#include "extraction/AXLeafWalk.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace sayloft {

// Reads a document on past the bottom of its window when the application holds elements only for
// what is on screen (LibreOffice Writer lists the paragraphs shown, and no others): it scrolls the
// document a page at a time with its vertical scroll bar, as a person clicking below the bar's
// thumb would, reads the paragraphs each page brings after the last one read, and at the end
// scrolls back to where the user had the view (to within a line). The caret and the selection are
// never touched.
// Every function makes accessibility requests: run them on the extractor's queue.
namespace AXScrollAhead {

using Leaf = AccessibilityExtractor::Leaf;
using Budget = AccessibilityExtractor::Budget;

inline constexpr int kMaxPages = 400; // pages scrolled in one reading
inline constexpr int kMaxFineSteps = 200; // line steps that put the view back exactly

// Whether a document may hold more below the window than it lists: the last leaf read from it
// (`lastFrame`) is on screen and reaches down to about the bottom of the root's frame.
bool mayGoOnBelow(const AXElement& root, const std::optional<ScreenRect>& lastFrame);

// Appends to `into` the leaves of the children of `root` that come into view after `last` (a
// leaf read from below `root`) as the document is scrolled down page by page, within `budget`.
// Does nothing when the root does not sit in a scroll area with a vertical scroll bar that can
// scroll by pages. Returns the number of pages scrolled (and scrolled back).
int readOn(const AccessibilityExtractor& extractor, const AXElement& root, const AXElement& last,
    std::vector<Leaf>& into, Budget& budget);

} // namespace AXScrollAhead
} // namespace sayloft
