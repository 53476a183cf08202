#pragma once

#include "Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class AccessibilityExtractor;

// Two small services for readings done by on-device recognition: the frames of a window's
// interface controls (so that their captions are not read as document text) and the host name of
// the web page under a point (the site of the last reading). Stateless; run on the extractor's
// worker thread, write no trace line and never throw. Frames are in global top-left screen points.
namespace AXControlFrames {

constexpr double kWindowMatch = 6; // points: an application window's corner must lie closer than this in x and y
constexpr double kWalkTimeLimit = 0.3; // seconds the control walk may run
constexpr int kWalkElementLimit = 4000; // elements the control walk may take
constexpr double kLargestControl = 0.4; // controls of this share of the window's area or more are left out
constexpr int kChainLength = 60; // ancestors of the element under the point searched for a page host

// Whether an accessibility role is one of the sixteen interface-control roles.
bool isControlRole(std::u16string_view role);

// The frames of the interface controls of the application's window at `window` (or of its first
// window when none lies there), in the order met, breadth first; a control's children are never
// visited. Fewer frames when the walk runs out of time or elements.
std::vector<ScreenRect> controlFrames(AccessibilityExtractor& extractor, std::int32_t pid, ScreenRect window);

// The host name (UTF-8) of the innermost web page with an address around the element at `point`.
std::optional<std::string> webHost(AccessibilityExtractor& extractor, std::int32_t pid, ScreenPoint point);

} // namespace AXControlFrames
} // namespace sayloft
