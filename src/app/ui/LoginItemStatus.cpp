/*
 * Maps each login item status to its short display text. NotRegistered, and any value outside the
 * four named cases, falls through to "Off".
 */
#include "ui/LoginItemStatus.h"

namespace sayloft {

QString loginItemStatusText(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::Enabled:
        return QStringLiteral("On");
    case LoginItemStatus::RequiresApproval:
        return QStringLiteral("Needs approval in Settings › Login Items");
    case LoginItemStatus::NotFound:
        return QStringLiteral("Not available for this copy");
    case LoginItemStatus::NotRegistered:
        break;
    }
    return QStringLiteral("Off");
}

} // namespace sayloft
