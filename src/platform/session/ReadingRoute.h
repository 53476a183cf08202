#pragma once

#include "session/SessionKind.h"

#include <optional>
#include <string_view>

namespace sayloft {

// How a reading finds where to start in this session: at the X server's pointer (an X11 session);
// at the pointer through the desktop's screen-cast stream, which reports the pointer beside the
// pixels (a Wayland session whose desktop offers that); or where the user works, from the focused
// text's highlight or text cursor (any other Wayland session).
enum class ReadingRoute { Pointer, ScreenCast, Focus };
// Its stored name: "pointer", "screenCast", "focus".
std::string_view toString(ReadingRoute route);

// The route of a session of `kind` whose desktop's screen-cast service reports the pointer
// (`screenCastPointer`; nothing: no such service), or whose compositor itself copies the screen and
// says where the pointer is (`compositorScreen`: wlroots desktops). Pure.
ReadingRoute readingRoute(SessionKind kind, std::optional<bool> screenCastPointer, bool compositorScreen = false);

} // namespace sayloft
