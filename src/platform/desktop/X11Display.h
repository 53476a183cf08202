#pragma once

#include <cstdint>
#include <string_view>

struct xcb_connection_t;

namespace sayloft {

// The application's own X connection (Qt's) and the few questions the desktop layer asks on it:
// names as atoms, and whether a selection has an owner (how a compositing manager or a system tray
// says it runs). Null and false without X11, as under the offscreen or Wayland platform. Main thread.
namespace X11Display {

// Qt's connection to the X server; null when the application does not run on X11.
xcb_connection_t* connection();
// The atom of `name`, made when the server has none yet; 0 (XCB_ATOM_NONE) when the server does not answer.
std::uint32_t atom(xcb_connection_t* connection, std::string_view name);
// Whether a client owns `selection` (an atom) now: one round trip.
bool isSelectionOwned(xcb_connection_t* connection, std::uint32_t selection);

} // namespace X11Display
} // namespace sayloft
