#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files and their tests.

#include "Geometry.h"

#include <optional>

namespace sayloft::atspi {

// How far an application misplaces a window of its own that it embeds in another: LibreOffice
// hands a hit test on from a panel of its top-level window (`holder`, placed right) to the root
// pane of its document's window (`embedded`), which answers the same area as if its window began
// elsewhere, so every frame and character box below it is shifted by the difference. Proven only
// when both frames have the same size (to a pixel): then the device pixels to add to the embedded
// window's answers (and to take from the points it is asked about). Absent when they agree, when a
// frame is missing or empty, or when the shift is larger than the holder itself.
std::optional<ScreenPoint> embeddedFrameOffset(const ScreenRect& holder, const ScreenRect& embedded);

} // namespace sayloft::atspi
