/*
 * Turns each permission request into, at most, starting the desktop's settings program at its
 * accessibility panel. Both requests call open() with a pane link. open() acts only on the
 * accessibility link, starts the program through the workspace with fixed arguments, and logs one
 * notice when it cannot.
 */
#include "settings/Permissions.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/AppIdentity.h"
#include "log/Logger.h"
#include "workspace/Workspace.h"

namespace sayloft::Permissions {

void open(const QString& link, Workspace& workspace, Logger& logger)
{
    if (link != QLatin1StringView(kAccessibilityPane)) {
        return;
    }
    const bool started
        = workspace.startProgram(QString::fromLatin1(kSettingsProgram), { QString::fromLatin1(kAccessibilityPanel) });
    if (!started) {
        logger.notice(LogCategory::kApp, "permissions: no accessibility settings to open on this desktop");
    }
}

void requestAccessibility(AccessibilityPermission& permission, Workspace& workspace, Logger& logger)
{
    // The prompt comes first, so access granted through it keeps the settings pane from opening as
    // well.
    permission.prompt();
    if (!permission.isEnabled()) {
        open(QString::fromLatin1(kAccessibilityPane.data(), static_cast<qsizetype>(kAccessibilityPane.size())),
            workspace, logger);
    }
}

void requestScreenRecording(WindowCapture& capture, Workspace& workspace, Logger& logger)
{
    if (!capture.hasCapturePermission()) {
        open(QString::fromLatin1(kScreenRecordingPane.data(), static_cast<qsizetype>(kScreenRecordingPane.size())),
            workspace, logger);
    }
}

} // namespace sayloft::Permissions
