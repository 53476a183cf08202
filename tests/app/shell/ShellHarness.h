#pragma once

#include "coordinator/CoordinatorHarness.h"
#include "desktop/FakeDesktopSettings.h"
#include "login/FakeLoginItem.h"
#include "shell/AppDelegate.h"
#include "ui/Alerts.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sayloft::test {

// Answers every question with the scripted answer and records what was asked and told.
class ScriptedAlerts final : public Alerts
{
public:
    bool confirm(const QString& title, const QString&, const QString&) override
    {
        asked.push_back(title);
        return answer;
    }
    void inform(const QString& title, const QString& text) override { told.push_back(title + "\n" + text); }

    bool answer = false;
    std::vector<QString> asked;
    std::vector<QString> told;
};

// The application delegate on the coordinator's test doubles, a fake login item and fake desktop
// settings, offscreen. A test scripts the doubles, then calls launch(); `h.advance()` moves time.
class ShellHarness
{
public:
    ShellHarness() { h.accessibilityPermission.setEnabled(true); }

    AppDelegate& launch()
    {
        delegate = std::make_unique<AppDelegate>(ShellPorts {
            .coordinator = h.ports(),
            .loginItem = otherLoginItem ? *otherLoginItem : loginItem,
            .desktop = desktop,
            .alerts = alerts,
            .installed = installed,
            .relaunch = relaunch,
        });
        delegate->finishLaunching();
        return *delegate;
    }

    CoordinatorHarness h;
    FakeLoginItem loginItem;
    LoginItem* otherLoginItem = nullptr; // used instead of the fake when set
    FakeDesktopSettings desktop;
    ScriptedAlerts alerts;
    bool installed = false;
    std::function<void(const StartWindows&)> relaunch; // none: the delegate never hands over
    std::unique_ptr<AppDelegate> delegate;
};

// Saves a widget's picture for people to look at, in build/screenshots/.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
    widget.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR) + "/" + name + ".png");
}

} // namespace sayloft::test
