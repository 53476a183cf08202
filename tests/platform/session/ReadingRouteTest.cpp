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
        ReadingRoute expected;
    };
    const Case cases[] = {
        { SessionKind::X11, std::nullopt, ReadingRoute::Pointer },
        { SessionKind::X11, true, ReadingRoute::Pointer },
        { SessionKind::Wayland, true, ReadingRoute::ScreenCast },
        { SessionKind::Wayland, false, ReadingRoute::Focus },
        { SessionKind::Wayland, std::nullopt, ReadingRoute::Focus },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == SessionKind::X11 ? "X11 " : "Wayland ")
            + (c.screenCastPointer ? (*c.screenCastPointer ? "pointer" : "no pointer") : "no service"));
        EXPECT_EQ(readingRoute(c.kind, c.screenCastPointer), c.expected);
    }
}

} // namespace
} // namespace sayloft
