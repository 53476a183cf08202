/*
 * Works out how much of the screen Sayloft can see, then turns that state and the accessibility
 * switch into fixed English words for the tray menu, the settings and the setup guide.
 * screenCaptureAccess is computed first, and its result feeds isScreenCaptureReady and the three
 * screen-capture text functions. captureWords holds both spellings of each state, so the menu
 * title and the state word cannot drift apart. Every function here is pure and keeps no state
 * between calls.
 */
#include "common/PermissionTexts.h"

namespace sayloft {

ScreenCaptureAccess screenCaptureAccess(
    const ReadingContext& context, bool captureWorks, bool consentKept, bool refused)
{
    // Off Wayland, only captureWorks matters: consentKept and refused are ignored, so the result
    // is Available or Missing and never Allowed, Refused or AskedByDesktop.
    if (!context.wayland())
        return captureWorks ? ScreenCaptureAccess::Available : ScreenCaptureAccess::Missing;
    // A wlroots compositor shows its screen to any program; every other Wayland desktop asks the
    // user through its portal before it shows any of it.
    if (context.compositorScreen)
        return ScreenCaptureAccess::Available;
    if (!captureWorks)
        return ScreenCaptureAccess::Missing;
    // Refused and Allowed arise only on the screen-cast route; on any other route both flags fall
    // through to AskedByDesktop. Refusal is tested first, so when refused and consentKept are both
    // true the result is Refused.
    if (refused && context.route == ReadingRoute::ScreenCast)
        return ScreenCaptureAccess::Refused;
    // A screen-sharing grant the desktop restores: it asks no more until the user takes it back.
    if (consentKept && context.route == ReadingRoute::ScreenCast)
        return ScreenCaptureAccess::Allowed;
    return ScreenCaptureAccess::AskedByDesktop;
}

// AskedByDesktop, Refused and Missing all count as not ready, because each still needs the user or
// the desktop to act.
bool isScreenCaptureReady(ScreenCaptureAccess access)
{
    return access == ScreenCaptureAccess::Available || access == ScreenCaptureAccess::Allowed;
}

namespace PermissionTexts {

QString accessibilityMenuTitle(bool on)
{
    return on ? QStringLiteral("Accessibility: On") : QStringLiteral("Accessibility: Off \u2014 Turn On\u2026");
}

QString accessibilityState(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QString accessibilityDetail(const ReadingContext& context)
{
    if (context.atPointer())
        return QStringLiteral("Required. Lets Sayloft read the text under your pointer and what you highlight.");
    return QStringLiteral("Required. Lets Sayloft read the text you work in and what you highlight.");
}

namespace {

// Each capture state's words: in the tray menu's title case, and as the settings and the guide mark it.
struct CaptureWords
{
    QString menu;
    QString state;
};

// Each case returns its menu spelling (title case) and its state spelling (sentence case)
// together.
CaptureWords captureWords(ScreenCaptureAccess access)
{
    switch (access) {
    case ScreenCaptureAccess::Available:
        return { QStringLiteral("Available"), QStringLiteral("Available") };
    case ScreenCaptureAccess::AskedByDesktop:
        return { QStringLiteral("Asked by the Desktop"), QStringLiteral("Asked by the desktop") };
    case ScreenCaptureAccess::Allowed:
        return { QStringLiteral("Allowed"), QStringLiteral("Allowed") };
    case ScreenCaptureAccess::Refused:
        return { QStringLiteral("Not Allowed"), QStringLiteral("Not allowed") };
    // Missing breaks out to the shared return below, which also covers any value outside the five
    // enumerators.
    case ScreenCaptureAccess::Missing:
        break;
    }
    return { QStringLiteral("Not Available"), QStringLiteral("Not available") };
}

} // namespace

QString screenCaptureMenuTitle(ScreenCaptureAccess access)
{
    return QStringLiteral("Screen Capture: ") + captureWords(access).menu;
}

QString screenCaptureState(ScreenCaptureAccess access)
{
    return captureWords(access).state;
}

QString screenCaptureDetail(const ReadingContext& context, ScreenCaptureAccess access)
{
    // Missing is tested before the route, so a desktop that shows nothing gets this one line on
    // every route.
    if (access == ScreenCaptureAccess::Missing)
        return QStringLiteral("This desktop shows Sayloft nothing of the screen: apps that show no text to "
                              "accessibility cannot be read.");
    if (context.route == ReadingRoute::ScreenCast) {
        // Who asks what is said where the guide and the settings say how reading works.
        const QString finds
            = QStringLiteral("Finds the word under the pointer, and reads apps that show no text to accessibility. ");
        // compositorScreen is tested before access. On Wayland, screenCaptureAccess returns
        // Available for such a desktop before it looks at consent or refusal.
        if (context.compositorScreen)
            return finds + QStringLiteral("The compositor shows the screen without asking, only while you read.");
        if (access == ScreenCaptureAccess::Allowed)
            return finds + QStringLiteral("You let the desktop share the screen: it is shared only while you read.");
        if (access == ScreenCaptureAccess::Refused)
            return finds + QStringLiteral("The desktop was not allowed to share the screen, so readings take the "
                                          "focused text until it is asked again from the settings.");
        return finds + QStringLiteral("The screen is shared only while you read, once the desktop has asked you.");
    }
    const QString still
        = QStringLiteral("Optional. For apps that draw text as pictures (like Google Docs). One still image, only when ");
    // On the still-image routes only AskedByDesktop changes the ending; Available, Allowed and
    // Refused all end with the key press.
    if (access == ScreenCaptureAccess::AskedByDesktop)
        return still + QStringLiteral("you read; the desktop asks you before it gives one.");
    return still + QStringLiteral("you press the key.");
}

QString stepsLeft(int count)
{
    // Zero or a negative count gives an empty string; 1 gives the one-step line, and any other
    // count gives the two-step line.
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("One quick step first.");
    return QStringLiteral("Two quick steps first.");
}

} // namespace PermissionTexts
} // namespace sayloft
