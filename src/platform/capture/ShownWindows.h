#pragma once

#include "capture/WindowCapture.h"

#include <optional>

namespace sayloft {

// The windows a Wayland compositor shows, as it tells an application that asks (sway over its
// command socket; most compositors tell applications nothing). Any thread; every question is
// bounded in time. Owned by the application's composition root.
class ShownWindows
{
public:
    ShownWindows() = default;
    virtual ~ShownWindows() = default;
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    // The topmost window shown under `point`: the compositor's number for it, its owner process
    // where it says, and its content frame (without borders and title bar) in global points;
    // nothing where the compositor does not say, or no window is there.
    virtual std::optional<WindowListEntry> windowAt(ScreenPoint point) = 0;
    // Asks the compositor now which windows it shows, for the next windowAt() to answer from within
    // a moment, so that it is not asked while the screen is copied, which keeps a compositor busy.
    // Nothing happens where the compositor tells nothing; blocks as windowAt() does.
    virtual void askAhead() { }
};

} // namespace sayloft
