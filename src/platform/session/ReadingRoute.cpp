/*
 * Names each reading route and picks one from the session kind and the desktop's pointer reports.
 */
#include "session/ReadingRoute.h"

namespace sayloft {

std::string_view toString(ReadingRoute route)
{
    switch (route) {
    case ReadingRoute::Pointer:
        return "pointer";
    case ReadingRoute::ScreenCast:
        return "screenCast";
    case ReadingRoute::Focus:
        return "focus";
    }
    return {};
}

ReadingRoute readingRoute(SessionKind kind, std::optional<bool> screenCastPointer, bool compositorScreen)
{
    if (kind == SessionKind::X11)
        return ReadingRoute::Pointer;
    // An unknown screen-cast answer counts as no pointer, so Wayland falls back to Focus.
    return screenCastPointer.value_or(false) || compositorScreen ? ReadingRoute::ScreenCast : ReadingRoute::Focus;
}

} // namespace sayloft
