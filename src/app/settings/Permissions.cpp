#include "settings/Permissions.h"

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

} // namespace sayloft::Permissions
