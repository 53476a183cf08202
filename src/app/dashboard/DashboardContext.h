#pragma once

#include <functional>

class QWidget;

namespace sayloft {

class AppCoordinator;
class AppIconCache;
class DashboardNav;
class DesktopSettings;
class FormatCache;
class ReadingSettings;
struct DashboardContext;

// The forms two pages hold but the dashboard does not build: forms/ sits beside dashboard/, so the
// shell, which uses both, makes them (shell/DashboardForms). Each maker returns a new widget with
// `parent` as its parent; a page leaves the place empty when its maker is missing.
struct PageForms
{
    using Maker = std::function<QWidget*(const DashboardContext& context, QWidget* parent)>;
    Maker settings; // the Settings page's form
    Maker account; // the Voices page's online-voice account card, after the relay voices
};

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
    PageForms forms {}; // the settings form and the account card
    FormatCache& formats; // one per process, like the icons
};

} // namespace sayloft
