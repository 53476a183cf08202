#pragma once

#include "common/WaylandGuide.h"

#include <QString>

namespace sayloft {

// Whether Sayloft can see the screen on this desktop: it can (an X server, or a compositor that
// shows its screen to programs), the desktop asks the user first (its screen-sharing or screenshot
// portal), the desktop was asked and keeps the user's yes (a screen-sharing grant it restores), the
// user refused the desktop's question to share the screen (or left it unanswered) in this run, or
// there is no way at all.
enum class ScreenCaptureAccess { Available, AskedByDesktop, Allowed, Refused, Missing };

// From the reading context, whether the capture layer can take images at all, whether the desktop
// keeps a consent given before, and whether the user refused to share the screen in this run.
ScreenCaptureAccess screenCaptureAccess(
    const ReadingContext& context, bool captureWorks, bool consentKept = false, bool refused = false);
// Whether nothing is left to do for the screen: it is shown, or the desktop keeps the user's yes.
bool isScreenCaptureReady(ScreenCaptureAccess access);

// The words of the two permission rows, the same in the tray menu, the settings and the setup
// guide: what is so on this desktop (the accessibility bus on or off; screen capture available,
// asked by the desktop, or missing), never a grant this desktop does not make. Pure functions.
namespace PermissionTexts {

// "Accessibility: On", or "Accessibility: Off — Turn On…", which the menu row acts on.
QString accessibilityMenuTitle(bool on);
// "On" or "Off", as the settings and the guide mark it.
QString accessibilityState(bool on);
// Why Sayloft needs it, as readings start on this route.
QString accessibilityDetail(const ReadingContext& context);
// "Screen Capture: Available", "Screen Capture: Asked by the Desktop", "Screen Capture: Allowed",
// "Screen Capture: Not Allowed" or "Screen Capture: Not Available".
QString screenCaptureMenuTitle(ScreenCaptureAccess access);
// "Available", "Asked by the desktop", "Allowed", "Not allowed", "Not available".
QString screenCaptureState(ScreenCaptureAccess access);
// What Sayloft sees of the screen, when, and who is asked, as readings start on this route.
QString screenCaptureDetail(const ReadingContext& context, ScreenCaptureAccess access);
// What the setup guide's lead line adds for the steps still to do: nothing for none.
QString stepsLeft(int count);

} // namespace PermissionTexts
} // namespace sayloft
