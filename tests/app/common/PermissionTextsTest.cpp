#include "common/PermissionTexts.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// What each route says of the screen: an X server and a compositor that shows its screen need no
// one's yes; a desktop's screen sharing asks, keeps a yes it restores, and a refusal in this run
// says that readings take the focused text until the settings ask again; a focused-text route is
// asked for still images only.
TEST(PermissionTexts, TheScreenCaptureRowSaysWhatHoldsOnTheRoute)
{
    const struct
    {
        const char* name;
        ReadingRoute route;
        bool compositorScreen;
        bool captureWorks;
        bool consentKept;
        bool refused;
        ScreenCaptureAccess access;
        const char* state;
        const char* detailPart;
    } cases[] = {
        { "X11", ReadingRoute::Pointer, false, true, false, false, ScreenCaptureAccess::Available, "Available",
            "One still image, only when you press the key." },
        { "sway", ReadingRoute::ScreenCast, true, true, false, true, ScreenCaptureAccess::Available, "Available",
            "without asking" },
        { "screen cast, not asked yet", ReadingRoute::ScreenCast, false, true, false, false,
            ScreenCaptureAccess::AskedByDesktop, "Asked by the desktop", "once the desktop has asked you" },
        { "screen cast, the yes kept", ReadingRoute::ScreenCast, false, true, true, false, ScreenCaptureAccess::Allowed,
            "Allowed", "You let the desktop share the screen" },
        { "screen cast, refused in this run", ReadingRoute::ScreenCast, false, true, true, true,
            ScreenCaptureAccess::Refused, "Not allowed", "readings take the focused text until it is asked again" },
        { "focused text", ReadingRoute::Focus, false, true, false, true, ScreenCaptureAccess::AskedByDesktop,
            "Asked by the desktop", "the desktop asks you before it gives one" },
        { "no capture", ReadingRoute::ScreenCast, false, false, false, false, ScreenCaptureAccess::Missing,
            "Not available", "shows Sayloft nothing of the screen" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadingContext context { c.route, c.compositorScreen, true, DesktopKind::Other };
        const ScreenCaptureAccess access = screenCaptureAccess(context, c.captureWorks, c.consentKept, c.refused);
        EXPECT_EQ(access, c.access);
        EXPECT_EQ(PermissionTexts::screenCaptureState(access), QString::fromUtf8(c.state));
        EXPECT_EQ(isScreenCaptureReady(access),
            access == ScreenCaptureAccess::Available || access == ScreenCaptureAccess::Allowed);
        const QString detail = PermissionTexts::screenCaptureDetail(context, access);
        EXPECT_TRUE(detail.contains(QString::fromUtf8(c.detailPart))) << detail.toStdString();
    }
}

} // namespace
} // namespace sayloft
