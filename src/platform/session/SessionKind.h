#pragma once

#include <string_view>

namespace sayloft {

// The kind of desktop session this program runs in, which decides the backends for global keys
// and window images: X11 grabs and reads them itself; Wayland lets only the desktop portal do it.
enum class SessionKind { X11, Wayland };

// Wayland when `sessionType` ($XDG_SESSION_TYPE) is "wayland" or `waylandDisplay` ($WAYLAND_DISPLAY)
// is set; X11 otherwise. A pure function, any thread.
SessionKind sessionKind(std::string_view sessionType, std::string_view waylandDisplay);
// The same for this process's environment.
SessionKind currentSessionKind();

} // namespace sayloft
