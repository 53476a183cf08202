#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include "coordinator/CoordinatorPorts.h"
#include "dashboard/DashboardNav.h"
#include "settings/Migration.h"
#include "shell/CommandLine.h"
#include "shell/RemoteCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QAction;
class QWidget;

namespace sayloft {

class AccessibilityRelaunch;
class Alerts;
class AppCoordinator;
class AppIconCache;
class FormatCache;
class AppearanceWatcher;
class DesktopSettings;
class Feedback;
class LoginItem;
class MenuBarController;
class PlayerPanel;
class ReadingSettings;

// What the application needs beyond the coordinator's ports; everything outlives the delegate.
struct ShellPorts
{
    CoordinatorPorts coordinator;
    LoginItem& loginItem;
    DesktopSettings& desktop;
    Alerts& alerts;
    bool installed = false; // this copy runs from the install folder
    // Starts a new copy of the program with these windows open and ends this one; empty: this copy
    // never hands over.
    std::function<void(const StartWindows&)> relaunch;
};

// The running program: at launch it builds, in a fixed order, the settings, the coordinator, the
// tray and the player panel and wires them; afterwards it opens the windows on request and decides
// after every change the coordinator reports whether the player panel shows. When accessibility
// comes on while it runs, it hands over to a new copy that reopens its windows (see
// AccessibilityRelaunch). Main thread; made once by main() and kept for the whole run. Every
// callback it hands out holds it through a QPointer.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // The defaults keys the start-up reads and writes itself.
    static constexpr const char* kSetupDoneKey = "setupDone";
    // Shared with the migration, which carries the earlier build's choice over and asks for the
    // item to be registered again.
    static constexpr std::string_view kStartAtLoginChosenKey = Migration::kLoginChoiceKey;
    static constexpr std::string_view kReRegisterLoginItemKey = Migration::kReRegisterLoginItemKey;
    // The dashboard's first size, centred once on the screen (and shrunk to a smaller screen's free
    // area). The Home page scrolls to what lies below it.
    static constexpr int kDashboardWidth = 1120;
    static constexpr int kDashboardHeight = 760;

    explicit AppDelegate(ShellPorts ports, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Runs the launch sequence once.
    void finishLaunching();
    // Opens what the command line asked for at start: the dashboard at its page, then the guide.
    void openStartWindows(const StartWindows& windows);
    // The windows a new copy reopens to stand in for this one: the guide while it shows, the
    // dashboard at its page while it shows.
    StartWindows shownWindows() const;
    // After each change the coordinator reports: the tray icon, then whether the panel shows.
    void stateChanged();

    // Windows. With a page, the dashboard switches to it first (also while closed).
    void showDashboard(std::optional<DashboardNav::Page> page);
    void showSetup();
    // Only with a last reading: replaces any open report window with a new one for it.
    void showReport();
    // The window shortcuts (there is no menu bar): Ctrl+Q, Ctrl+1…5, Ctrl+W, Ctrl+M.
    void installMainMenu();
    void showPage(int index);
    // Another launch asked for the program: the dashboard at its current page.
    void handleReopen();
    // Another launch's command line: each command does what its shortcut or menu row does;
    // `startedAt` is when the command started (seconds of uptime), where it said so.
    void handleCommand(sayloft::RemoteCommand command, std::optional<double> startedAt = std::nullopt);
    // The setup guide's done action.
    void finishSetup();
    // Closes the current report window. (Each report form closes its own window, which may no
    // longer be the current one.)
    void closeReport();

    ReadingSettings* settings() const { return m_settings.get(); }
    AppCoordinator* coordinator() const { return m_coordinator.get(); }
    MenuBarController* menuBar() const { return m_menuBar.get(); }
    // The player panel, made at its first use: the launch makes none (its fonts and pictures cost
    // a noticeable part of a start on a busy computer).
    PlayerPanel* panel();
    Feedback* feedback() const { return m_feedback.get(); }
    DashboardNav& nav() { return m_nav; }
    QWidget* dashboardWindow() const { return m_dashboardWindow.get(); }
    QWidget* setupWindow() const { return m_setupWindow.get(); }
    QWidget* reportWindow() const { return m_reportWindow.get(); }
    // The launch line as logged, for the record.
    const std::string& launchLine() const { return m_launchLine; }

private:
    void takeCareOfLoginItem();
    void logLaunch(bool accessibility);
    void hidePanel();
    void addWindowShortcuts(QWidget& window);
    // A window with the shell's shortcuts and appearance; without `content`, the caller adds it to
    // the window's layout.
    std::unique_ptr<QWidget> makeWindow(std::unique_ptr<QWidget> content, const QString& title);
    static void bringToFront(QWidget& window);

    ShellPorts m_ports;
    std::unique_ptr<ReadingSettings> m_settings;
    std::unique_ptr<Feedback> m_feedback;
    std::unique_ptr<AppCoordinator> m_coordinator;
    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<PlayerPanel> m_panel;
    std::unique_ptr<AccessibilityRelaunch> m_relaunch;
    std::unique_ptr<AppearanceWatcher> m_appearance; // before the windows it watches
    std::unique_ptr<AppIconCache> m_icons; // the one of the process, for the dashboard
    std::unique_ptr<FormatCache> m_formats; // likewise
    DashboardNav m_nav; // outlives the dashboard that shows its page
    std::unique_ptr<QWidget> m_dashboardWindow;
    std::unique_ptr<QWidget> m_setupWindow;
    std::unique_ptr<QWidget> m_reportWindow;
    // Each change cancels the pending automatic hide by moving this on; a hide of an older
    // generation does nothing when it comes due.
    std::uint64_t m_hideGeneration = 0;
    std::vector<QAction*> m_windowActions; // children
    std::string m_launchLine;
};

} // namespace sayloft
