/*
 * Turns each service error into a sentence for the user and the log; the three portal cases tell
 * the user to bind the program's command-line options in the desktop's own shortcut settings.
 */
#include "hotkeys/GlobalHotkeys.h"

namespace sayloft {

std::string_view toString(HotkeyServiceError error)
{
    switch (error) {
    case HotkeyServiceError::NoDisplay:
        return "No X11 display to take global shortcuts from";
    case HotkeyServiceError::NoPortal:
        return "This desktop lets no application take global shortcuts (it has no GlobalShortcuts portal): bind "
               "\"sayloft --read\", \"sayloft --stop\" and \"sayloft --pause-resume\" in the desktop's own "
               "keyboard shortcut settings";
    case HotkeyServiceError::Refused:
        return "The desktop's request for Sayloft's global shortcuts was declined: bind \"sayloft --read\" in the "
               "desktop's own keyboard shortcut settings, or restart Sayloft to be asked again";
    case HotkeyServiceError::PortalFailed:
        return "The desktop portal could not set up Sayloft's global shortcuts: bind \"sayloft --read\" in the "
               "desktop's own keyboard shortcut settings";
    }
    // Reached only for a value outside the enum, which gives an empty view.
    return {};
}

} // namespace sayloft
