#pragma once

#include "forms/SettingsHost.h"

#include <functional>

namespace sayloft {

class AppCoordinator;
class AppIconCache;
class DashboardNav;
class DesktopSettings;
class FormatCache;
class ReadingSettings;

// What every dashboard page and the sidebar are built from: the shared objects of the program,
// passed in rather than reached globally. Everything referred to outlives the dashboard view that
// holds the context; pages keep a reference to it for their own life. Main thread.
struct DashboardContext
{
    AppCoordinator& coordinator; // settings(), stats(), queue(), ports()
    ReadingSettings& settings;
    DashboardNav& nav;
    AppIconCache& icons; // one per process
    const DesktopSettings& desktop; // reduce motion
    std::function<void()> openSetup; // opens the setup guide; does nothing in the snapshot
    SettingsHost settingsHost {}; // the Settings page's login item; none leaves the switch off
    FormatCache& formats; // one per process, like the icons
};

} // namespace sayloft
