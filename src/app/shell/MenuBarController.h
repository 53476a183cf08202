#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include "shell/StatusMenu.h"
#include "shell/TrayView.h"
#include "speech/PreferredLanguages.h"

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace sayloft {

class AccessibilityPermission;
class Alerts;
class AppCoordinator;
class Defaults;
class DesktopSettings;
class Logger;
class LoginItem;
class ReadingSettings;
class SpeechSynthesizer;
class StatusNotifierItem;
struct SniRegistration;
class X11TrayManager;
class XEmbedTrayIcon;
class WindowCapture;
class Workspace;

// The tray icon and its menu: the icon follows the reading state (a three-frame loudspeaker while
// speech plays, unless the desktop asks to reduce motion), and the menu is rebuilt from the
// coordinator, the settings and the permissions each time it opens and on every change while it is
// closed (tray hosts may show a copy they fetched earlier). A left click opens the same menu.
// One icon at a time: our own StatusNotifierItem (menu included) is offered to every watcher on the
// session bus, and the XEmbed icon shows whenever no item host shows the item: no watcher, a watcher
// that says it has no host (or refused the item), or one that has not answered within
// kHostWaitMs. It goes again once a host shows the item. Qt's own tray is kept to XEmbed: it
// settles on one kind of host once per process, so a panel that starts later would never see its
// icon. Where Qt would settle on a watcher instead (one that says it has a host while none shows
// the item, or that has not said), the XEmbed icon is a window of our own docked in the tray; what
// the watcher says comes from our item's own question, so the start never waits on a watcher.
// Without any tray host it logs so and keeps running.
// Main thread; the application delegate owns it for the whole run.
class MenuBarController : public QObject
{
    Q_OBJECT

public:
    // What the menu reads and calls beyond the coordinator and the settings; all outlive it.
    struct Services
    {
        DesktopSettings& desktop;
        AccessibilityPermission& accessibility;
        WindowCapture& capture;
        Workspace& workspace;
        Logger& logger;
        Alerts& alerts;
        Defaults& defaults;
        LoginItem& loginItem;
        SpeechSynthesizer& synthesizer;
        PreferredLanguages preferredLanguages;
        bool canReport = false; // a service base URL is configured
        bool installed = false;
    };

    MenuBarController(
        AppCoordinator& coordinator, ReadingSettings& settings, Services services, QObject* parent = nullptr);
    ~MenuBarController() override;

    // The windows the menu opens; set by the application delegate.
    std::function<void()> openSettings;
    std::function<void()> openDashboard;
    std::function<void()> openVoices;
    std::function<void()> openSetup;
    std::function<void()> openQueue;
    std::function<void()> openReport;

    // Brings the icon, its description, its tooltip and the animation in line with the state.
    void refreshIcon();
    // Shows the next frame of the speaking animation.
    void stepWave();
    // Empties the menu and fills it anew from the current state, unless its rows would be the same.
    void rebuildMenu();
    // What the menu shows right now.
    StatusMenuInputs menuInputs() const;
    // Runs a row's command, as choosing it does.
    void perform(MenuCommand command, const std::optional<std::string>& payload);

    // How long a watcher on the bus may take to say that a host shows the item before the XEmbed
    // icon shows meanwhile.
    static constexpr int kHostWaitMs = 3000;

    // Whether the user sees a tray icon of ours now: a StatusNotifierItem host shows the item, or
    // the XEmbed icon is shown and an XEmbed tray runs. trayShownChanged says when it changes.
    bool isTrayShown() const { return m_trayShown; }

    // The icon and the tooltip shown, whichever kind of tray shows them.
    const QIcon& icon() const { return m_icon; }
    const QString& toolTip() const { return m_toolTip; }
    // The XEmbed icon; null while a StatusNotifierItem watcher is there (or before one has gone).
    const QSystemTrayIcon* xembedIcon() const { return m_tray.get(); }
    // The XEmbed icon docked by our own code where Qt would not dock its own; null else.
    const XEmbedTrayIcon* ownXEmbedIcon() const { return m_ownTray.get(); }
    // Our StatusNotifierItem; null without a session bus.
    const StatusNotifierItem* item() const { return m_item.get(); }
    QMenu& menu() { return *m_menu; }
    const TrayView& view() const { return m_view; }
    bool isAnimating() const;

signals:
    void trayShownChanged(bool shown);

private:
    // What the watcher last said of our item.
    enum class ItemShown {
        Waiting, // asked, no answer yet
        Yes, // taken, and a host shows it
        No, // no watcher, refused, no host, or no answer in time
    };

    void scheduleRebuild();
    void show(const TrayView& view);
    // Whether Qt, making its tray icon now, would offer it to the watcher on the bus rather than
    // dock it: it does where the watcher says a tray host is registered.
    bool qtWouldOfferItsIconToTheWatcher() const;
    // Whether Qt put a StatusNotifierItem of its own on the bus (a watcher came in the moment
    // the XEmbed icon was made).
    bool qtServesItemHosts() const;
    void startItem();
    // Shows or hides the XEmbed icon for what the watcher last said.
    void placeIcon();
    void itemAnswered(const SniRegistration& registration);
    void showXEmbed();
    void hideXEmbed();
    // Docks our own XEmbed icon in the tray that runs now, unless it is docked there already.
    void showOwnXEmbed();
    void trayChanged();
    // Works out whether the user sees the icon, and tells the words' owner.
    void updateTrayShown();
    void logRegistration(const SniRegistration& registration);
    void toggleLogin();
    void showHelp();

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    Services m_services;
    std::unique_ptr<QMenu> m_menu;
    QTimer* m_waveTimer = nullptr; // child; runs only while the animation does
    TrayIconModel m_model;
    TrayView m_view;
    TrayIconCache m_iconCache;
    std::vector<MenuRow> m_rows; // what the menu holds; empty: fill it anew at the next rebuild
    bool m_rebuildPending = false;
    std::unique_ptr<QSystemTrayIcon> m_tray; // made while no watcher is there
    // Qt chose its own StatusNotifierItem: our own XEmbed icon for the rest of the run.
    bool m_ownXEmbed = false;
    bool m_qtTrayMade = false; // Qt has chosen its kind of tray: the first one made decides
    std::unique_ptr<XEmbedTrayIcon> m_ownTray; // while it is docked, or asked to be
    QIcon m_icon;
    QString m_toolTip;
    std::unique_ptr<StatusNotifierItem> m_item;
    ItemShown m_itemShown = ItemShown::No;
    QTimer* m_hostWait = nullptr; // child; runs while a watcher's answer is awaited
    X11TrayManager* m_xembedTray = nullptr; // child
    bool m_trayShown = false;
};

} // namespace sayloft
