#pragma once

#include "coordinator/CoordinatorPorts.h"
#include "ui/DesktopFilePicker.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace sayloft {

class AppCoordinator;
class LoginItem;
class ReadingSettings;

// What the settings form works on, handed to it and to each of its sections when the Settings page
// is shown. Everything referred to outlives the form.
struct SettingsServices
{
    AppCoordinator& coordinator;
    ReadingSettings& settings;
    CoordinatorPorts ports; // the coordinator's own: permission, capture, defaults, voices, logging
    LoginItem* loginItem = nullptr; // none: this copy has no login item to switch
    bool installed = false; // this copy runs from the install prefix, so it may start at login
    std::function<void()> openSetup; // opens the setup guide
    std::function<void()> relaunch; // starts a new copy and ends this one
    DesktopFilePicker::Chooser chooseDesktopFile; // "Choose App…"
};

// The small pieces every section of the form is made of. Main thread.
namespace SettingsParts {

// A plain-text label in `style` and `color`, wrapping when `wraps`.
QLabel* label(const QString& text, TextStyle style, ThemeColor color, bool wraps = false);
// An explanation under a control: small, secondary colour, wrapping.
QLabel* caption(const QString& text);
// A warning or error line: small, coralText, wrapping.
QLabel* warning(const QString& text);
// A row of a section: `left` (a control's title), flexible space, `right`; either may be null.
QWidget* row(QWidget* left, QWidget* right);

} // namespace SettingsParts
} // namespace sayloft
