#pragma once

#include <QString>

#include <string_view>

namespace sayloft {

class AccessibilityPermission;
class Logger;
class WindowCapture;
class Workspace;

// Opens the desktop's settings where the user grants what the program needs. Callers name a pane
// by one of the two links below. Runs on the main thread and never fails: what cannot open is
// logged.
namespace Permissions {

inline constexpr std::string_view kAccessibilityPane
    = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr std::string_view kScreenRecordingPane
    = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

// The settings program and its accessibility pane, started with these fixed arguments.
inline constexpr std::string_view kSettingsProgram = "gnome-control-center";
inline constexpr std::string_view kAccessibilityPanel = "universal-access";

// Accessibility opens GNOME's accessibility pane when its settings program is installed, else one
// log line says that nothing could open. Screen capture needs no permission on X11, so its link
// opens nothing. Any other text does nothing.
void open(const QString& link, Workspace& workspace, Logger& logger);

// The "Allow…" requests of the windows. Accessibility: the prompt, and when access is still off
// afterwards (asked of the bus, a bounded wait), the accessibility pane. Screen capture: the pane
// when capture is not allowed, which on X11 never happens. Neither reports an outcome: callers
// read the permission again later.
void requestAccessibility(AccessibilityPermission& permission, Workspace& workspace, Logger& logger);
void requestScreenRecording(WindowCapture& capture, Workspace& workspace, Logger& logger);

} // namespace Permissions
} // namespace sayloft
