#pragma once

#include "AXElement.h"
#include "Geometry.h"

#include <cstddef>
#include <optional>

namespace sayloft {

class Clock;

// Finishes a hit test where an application's own point query answered too early or too roughly.
// Some toolkits answer with a container whose children lie beyond its own frame: a GTK notebook
// stops at its tab list, whose page tab has only the tab label as its frame (or none), while the
// text view sits two levels further down. Chromium answers from the last hit while the pointer's
// move is still on its way: a paragraph's first text, whose frame spans its lines, for a point on
// a link inside that paragraph. Each step is one request per element (its children, its frame and
// subrole, or its character at the point); run it where such requests may block, never on the main
// thread.
namespace AXHitDescent {

constexpr int kMaxLevels = 4; // levels below the element where the query stopped
constexpr std::size_t kMaxChildren = 64; // children looked at per element

// The shallowest element below `stop` whose frame holds `point` (of several at one level, the last
// in document order: the one drawn on top); absent when there is none within the bounds, or once
// `clock` passes `deadline` (seconds on that clock).
std::optional<AXElement> below(const AXElement& stop, ScreenPoint point, const Clock& clock, double deadline);

// For a static text named at `point`: itself when it has a character there ("AXRangeForPosition"),
// else the static text beside it (a sibling, or a sibling's child such as a link's text) whose
// frame holds the point and that has a character there; absent when there is none, or once
// `clock` passes `deadline`.
std::optional<AXElement> textHolding(const AXElement& text, ScreenPoint point, const Clock& clock, double deadline);

} // namespace AXHitDescent
} // namespace sayloft
