#pragma once

#include <string_view>

namespace sayloft {

// The desktop that runs the session, as far as the program tells its user how to set it up: each
// of these binds a command to a key in its own place.
enum class DesktopKind { Gnome, Kde, Sway, Other };

// From `currentDesktop` ($XDG_CURRENT_DESKTOP, a colon-separated list such as "ubuntu:GNOME"):
// the first entry that names one of the known desktops, else Other. A pure function, any thread.
DesktopKind desktopKind(std::string_view currentDesktop);
// The same for this process's environment.
DesktopKind currentDesktopKind();

} // namespace sayloft
