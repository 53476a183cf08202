#pragma once

#include "login/LoginItem.h"

#include <QString>

namespace sayloft {

// The login item's state in the words every window uses: the tray menu, the launch line of the log
// and the settings form's status line read the same four texts. Pure.
using LoginItemStatus = LoginItem::Status;

// "On", "Needs approval in Settings › Login Items", "Not available for this copy" or "Off".
QString loginItemStatusText(LoginItemStatus status);

} // namespace sayloft
