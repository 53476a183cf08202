#include "session/ReadingRoute.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(ReadingRouteTest, PointerThroughScreenSharingOnlyInAWaylandSessionWhoseDesktopReportsIt)
{
    struct Case
    {
        SessionKind kind;
        std::optional<bool> screenCastPointer;
        bool compositorScreen;
        ReadingRoute expected;
    };
    const Case cases[] = {
        { SessionKind::X11, std::nullopt, false, ReadingRoute::Pointer },
        { SessionKind::X11, true, false, ReadingRoute::Pointer },
        { SessionKind::Wayland, true, false, ReadingRoute::ScreenCast },
        { SessionKind::Wayland, false, false, ReadingRoute::Focus },
        { SessionKind::Wayland, std::nullopt, false, ReadingRoute::Focus },
        // A stream without the pointer, beside a compositor that copies the screen and tells where
        // the pointer is (sway), or that compositor without the desktop portal's stream.
        { SessionKind::Wayland, false, true, ReadingRoute::ScreenCast },
        { SessionKind::Wayland, std::nullopt, true, ReadingRoute::ScreenCast },
        { SessionKind::X11, std::nullopt, true, ReadingRoute::Pointer },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == SessionKind::X11 ? "X11 " : "Wayland ")
            + (c.screenCastPointer ? (*c.screenCastPointer ? "pointer" : "no pointer") : "no service")
            + (c.compositorScreen ? ", the compositor's screen" : ""));
        EXPECT_EQ(readingRoute(c.kind, c.screenCastPointer, c.compositorScreen), c.expected);
    }
}

} // namespace
} // namespace sayloft
