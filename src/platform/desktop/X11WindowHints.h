#pragma once

#include <cstdint>

namespace sayloft {

// Window-manager hints for the program's floating panel on X11, through the application's own
// window-system connection. Both do nothing (or answer false) when the application does not run on
// X11, as under the offscreen platform of the tests. Main thread.
namespace X11WindowHints {

// Whether an X server answers at $DISPLAY; asked before the application object exists.
bool isDisplayReachable();

// Whether a compositing manager runs on the default screen (it owns _NET_WM_CM_S0), so that
// translucent windows blend instead of showing black.
bool hasCompositor();

// Marks a not yet mapped top-level window as sticky (every desktop), out of the taskbar and the
// pager, and above other windows (_NET_WM_STATE), keeping the states already set on it. Call before
// each time the window is shown: the window manager drops the states when it is hidden.
void setFloatingPanelState(std::uint32_t window);

} // namespace X11WindowHints
} // namespace sayloft
