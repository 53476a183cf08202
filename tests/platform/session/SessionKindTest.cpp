#include "session/SessionKind.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(SessionKind, WaylandWhenTheSessionTypeSaysSoOrAWaylandDisplayIsSet)
{
    struct Case
    {
        const char* sessionType;
        const char* waylandDisplay;
        SessionKind kind;
    };
    const Case cases[] = {
        { "wayland", "", SessionKind::Wayland },
        { "x11", "wayland-0", SessionKind::Wayland }, // Xwayland programs started from a Wayland session
        { "", "wayland-1", SessionKind::Wayland }, { "x11", "", SessionKind::X11 }, { "", "", SessionKind::X11 },
        { "tty", "", SessionKind::X11 },
        { "Wayland", "", SessionKind::X11 }, // the value is lower case wherever a session sets it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType) + " / " + c.waylandDisplay);
        EXPECT_EQ(sessionKind(c.sessionType, c.waylandDisplay), c.kind);
    }
}

} // namespace
} // namespace sayloft
