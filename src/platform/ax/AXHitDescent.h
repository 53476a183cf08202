#pragma once

#include "AXElement.h"
#include "Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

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

// Where a point query ended at an element that shows nothing at the point (an empty group laid over
// the text's container: Qt names the first child whose frame holds the point, not the one drawn on
// top of it), the other elements whose frames hold the point, to be searched in turn: the siblings
// of `end` and of each of its ancestors up to a child of `top`, the nearest level first and, within
// a level, the last in document order first (the one drawn on top). At most kMaxLevels levels; what
// was found so far once `clock` passes `deadline`.
std::vector<AXElement> besides(
    const AXElement& end, const AXElement& top, ScreenPoint point, const Clock& clock, double deadline);

} // namespace AXHitDescent
} // namespace sayloft
