#pragma once

#include "AXElement.h"
#include "Geometry.h"

#include <cstddef>
#include <optional>

namespace sayloft {

class Clock;

// Finishes a hit test where an application's own point query stopped too early. Some toolkits
// answer with a container whose children lie beyond its own frame: a GTK notebook stops at its tab
// list, whose page tab has only the tab label as its frame (or none), while the text view sits two
// levels further down. The search goes through children whose frames hold the point, through
// frameless children and through page tabs, one level at a time, bounded by depth, children per
// element and a deadline. Each step is one request per element (its children, or its frame and
// subrole); run it where such requests may block, never on the main thread.
namespace AXHitDescent {

constexpr int kMaxLevels = 4; // levels below the element where the query stopped
constexpr std::size_t kMaxChildren = 64; // children looked at per element

// The shallowest element below `stop` whose frame holds `point` (of several at one level, the last
// in document order: the one drawn on top); absent when there is none within the bounds, or once
// `clock` passes `deadline` (seconds on that clock).
std::optional<AXElement> below(const AXElement& stop, ScreenPoint point, const Clock& clock, double deadline);

} // namespace AXHitDescent
} // namespace sayloft
