#pragma once

#include "dashboard/DashboardContext.h"
#include "forms/SettingsHost.h"

namespace sayloft {

// The forms the dashboard's pages hold, made here because the shell is the one folder that uses
// both the dashboard and the forms: the Settings page's form (with the shell's login item, the
// relaunch of this copy and the desktop-file dialog) and the Voices page's account card.
// Main thread; the login item in `host` outlives every page.
namespace DashboardForms {

PageForms make(SettingsHost host);

} // namespace DashboardForms
} // namespace sayloft
