/*
 * Classifies the session as Wayland or X11 from two environment variables.
 */
#include "session/SessionKind.h"

#include <cstdlib>

namespace sayloft {

SessionKind sessionKind(std::string_view sessionType, std::string_view waylandDisplay)
{
    // A set WAYLAND_DISPLAY gives Wayland even when XDG_SESSION_TYPE says "x11"; unset variables
    // arrive as empty strings.
    return sessionType == "wayland" || !waylandDisplay.empty() ? SessionKind::Wayland : SessionKind::X11;
}

SessionKind currentSessionKind()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return sessionKind(type ? type : "", display ? display : "");
}

} // namespace sayloft
