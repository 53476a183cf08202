#pragma once

#include "Geometry.h"

#include <optional>

namespace sayloft {

// Where the desktop's pointer is, asked of the compositor itself: for Wayland desktops whose
// screen-cast stream shows the pixels but does not say where the pointer is. Every call may come
// from any thread and returns within a fraction of a second, whatever the compositor does.
class PointerLocator
{
public:
    PointerLocator() = default;
    virtual ~PointerLocator() = default;
    PointerLocator(const PointerLocator&) = delete;
    PointerLocator& operator=(const PointerLocator&) = delete;

    // Whether the compositor offers what locating the pointer needs; asks nothing of the user.
    virtual bool isOffered() = 0;
    // The pointer in global points; nothing when the compositor cannot say (no pointer device, no
    // answer in time, no compositor).
    virtual std::optional<ScreenPoint> locate() = 0;
};

} // namespace sayloft
