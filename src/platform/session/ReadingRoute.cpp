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

std::string_view displayText(ReadingRoute route)
{
    switch (route) {
    case ReadingRoute::Pointer:
        return "reads at the pointer";
    case ReadingRoute::ScreenCast:
        return "reads at the pointer, through the desktop's screen sharing";
    case ReadingRoute::Focus:
        return "reads the focused text, from its highlight or text cursor";
    }
    return {};
}

ReadingRoute readingRoute(SessionKind kind, std::optional<bool> screenCastPointer, bool compositorScreen)
{
    if (kind == SessionKind::X11)
        return ReadingRoute::Pointer;
    return screenCastPointer.value_or(false) || compositorScreen ? ReadingRoute::ScreenCast : ReadingRoute::Focus;
}

} // namespace sayloft
