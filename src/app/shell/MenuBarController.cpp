#include "shell/MenuBarController.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "defaults/Defaults.h"
#include "desktop/DesktopSettings.h"
#include "desktop/X11TrayManager.h"
#include "log/Logger.h"
#include "login/LoginItem.h"
#include "settings/Migration.h"
#include "settings/Permissions.h"
#include "settings/ReadingSettings.h"
#include "shell/DBusMenuExporter.h"
#include "shell/StatusNotifierItem.h"
#include "shell/XEmbedTrayIcon.h"
#include "speech/SpeechSynthesizer.h"
#include "speech/SystemSpeechEngine.h"
#include "ui/Alerts.h"
#include "ui/CardWidgets.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <system_error>

namespace sayloft {

namespace {

// Tooltips may be read as rich text; outside text must not become markup.
QString tooltipText(const QString& text)
{
    const QString escaped = text.toHtmlEscaped();
    return escaped == text ? text : QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

void addRows(MenuBarController& controller, QMenu& menu, const std::vector<MenuRow>& rows)
{
    for (const MenuRow& row : rows) {
        if (row.style == MenuRowStyle::Separator) {
            menu.addSeparator();
            continue;
        }
        if (row.style == MenuRowStyle::Submenu) {
            QMenu* sub = menu.addMenu(plainMenuText(row.title));
            addRows(controller, *sub, row.children);
            continue;
        }
        // Text after a tab is what a menu shows in its shortcut column.
        QAction* action
            = menu.addAction(row.keyText.isEmpty() ? plainMenuText(row.title)
                                                   : plainMenuText(row.title) + '\t' + plainMenuText(row.keyText));
        action->setEnabled(row.enabled);
        if (!row.tooltip.isEmpty()) {
            action->setToolTip(tooltipText(row.tooltip));
        }
        if (row.check != MenuCheck::None) {
            action->setCheckable(true);
            // A menu item has no mixed mark; an approval still pending shows as not on.
            action->setChecked(row.check == MenuCheck::On);
        }
        if (!row.shortcut.isEmpty()) {
            // Shown in the menu, and active only while the menu has the keyboard.
            action->setShortcut(row.shortcut);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (row.style == MenuRowStyle::Note) {
            QFont small = action->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            action->setFont(small);
        }
        if (row.command != MenuCommand::None && row.style == MenuRowStyle::Action) {
            const MenuCommand command = row.command;
            const std::optional<std::string> payload = row.payload;
            QObject::connect(action, &QAction::triggered, &controller,
                [&controller, command, payload] { controller.perform(command, payload); });
        }
    }
}

void call(const std::function<void()>& callback)
{
    if (callback) {
        callback();
    }
}

} // namespace

MenuBarController::MenuBarController(
    AppCoordinator& coordinator, ReadingSettings& settings, Services services, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_services(std::move(services))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    m_menu->setToolTipsVisible(true);
    // The route's own words; none in an X11 session.
    m_model.setSessionLine(WaylandGuide::tooltipLine(m_coordinator.keyNames().context()));
    // A write that fails is said where the user looks, for as long as it fails.
    m_model.setStorageLine(m_coordinator.storage().problem());
    connect(&m_coordinator.storage(), &StorageStatus::problemChanged, this, [this] {
        m_model.setStorageLine(m_coordinator.storage().problem());
        refreshIcon();
    });
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        // Its voices' rows list the speech service's voices once they come.
        m_coordinator.listEveryVoice();
        rebuildMenu();
    });

    // Every change the menu shows rebuilds it, so that a host holding a copy has the current one.
    // Later, from the event loop: a change may come from inside one of the menu's own actions.
    auto changed = [this] { scheduleRebuild(); };
    for (auto signal : { &AppCoordinator::changed, &AppCoordinator::stateChanged, &AppCoordinator::hintChanged,
             &AppCoordinator::appTipChanged, &AppCoordinator::detailChanged, &AppCoordinator::hotkeyProblemChanged,
             &AppCoordinator::premiumStatusChanged, &AppCoordinator::lastReadingChanged }) {
        connect(&m_coordinator, signal, this, changed);
    }
    connect(&m_coordinator.queue(), &QueueStore::itemsChanged, this, changed);
    connect(&m_coordinator.systemSpeech(), &SystemSpeechEngine::voicesChanged, this, changed);
    connect(&m_services.accessibility, &AccessibilityPermission::enabledChanged, this, changed);
    // The glyph's colours follow the desktop's light or dark look.
    connect(&m_services.desktop, &DesktopSettings::changed, this, &MenuBarController::refreshIcon);
    for (auto signal :
        { &ReadingSettings::readHotkeyChanged, &ReadingSettings::holdKeyChanged, &ReadingSettings::saveHotkeyChanged,
            &ReadingSettings::diagnosticsEnabledChanged, &ReadingSettings::voiceIdentifierChanged,
            &ReadingSettings::paceChanged, &ReadingSettings::measuredWPMChanged }) {
        connect(&m_settings, signal, this, changed);
    }

    refreshIcon();
    rebuildMenu();
    m_xembedTray = new X11TrayManager(this);
    connect(m_xembedTray, &X11TrayManager::changed, this, &MenuBarController::trayChanged);
    m_hostWait = new QTimer(this);
    m_hostWait->setSingleShot(true);
    m_hostWait->setInterval(kHostWaitMs);
    connect(m_hostWait, &QTimer::timeout, this, [this] {
        if (m_itemShown == ItemShown::Waiting) {
            m_services.logger.notice("app",
                "tray: the StatusNotifierItem watcher has not said whether a tray host shows the icon; it "
                "goes to an XEmbed tray meanwhile");
            m_itemShown = ItemShown::No;
            placeIcon();
        }
    });
    // The XEmbed icon first, while Qt can still be kept from a StatusNotifierItem of its own: it
    // makes its choice when the first tray icon is made, and takes the item's bus path.
    const auto bus = QDBusConnection::sessionBus();
    const auto* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || !daemon->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::kWatcherService)).value()) {
        showXEmbed();
    }
    startItem();
    placeIcon();
}

void MenuBarController::placeIcon()
{
    const bool watcher = m_item && m_item->isWatcherPresent();
    if (!watcher) {
        m_itemShown = ItemShown::No;
        m_hostWait->stop();
    }
    if (m_itemShown == ItemShown::No) {
        showXEmbed();
    } else if (m_itemShown == ItemShown::Yes) {
        // One icon: a host that takes both kinds would show it twice.
        hideXEmbed();
    }
    // While waiting for the watcher's answer the icon stays where it is.
    updateTrayShown();
}

void MenuBarController::itemAnswered(const SniRegistration& registration)
{
    const ItemShown shown = registration.taken && registration.hostRegistered ? ItemShown::Yes : ItemShown::No;
    m_hostWait->stop();
    if (shown == m_itemShown) {
        return;
    }
    if (shown == ItemShown::Yes && m_tray && m_tray->isVisible()) {
        m_services.logger.notice("app", "tray: a StatusNotifierItem host shows the icon; the XEmbed icon is taken back");
    } else if (shown == ItemShown::No && registration.taken) {
        m_services.logger.notice("app",
            "tray: the StatusNotifierItem watcher has no tray host; the icon goes to an XEmbed tray until one "
            "registers");
    }
    m_itemShown = shown;
    placeIcon();
}

void MenuBarController::trayChanged()
{
    // A tray that starts, or takes another's place, is asked to dock our own icon: Qt's does so by
    // itself.
    if (m_ownXEmbed && m_itemShown == ItemShown::No) {
        // Most changes are other windows that closed: asked again only where something is to do.
        if (m_ownTray ? !m_ownTray->dockedInCurrentTray() : m_xembedTray->isPresent()) {
            showOwnXEmbed();
        }
    }
    updateTrayShown();
}

void MenuBarController::updateTrayShown()
{
    const bool xembedShown = (m_tray && m_tray->isVisible()) || m_ownTray;
    const bool shown = m_itemShown == ItemShown::Yes || (xembedShown && m_xembedTray->isPresent());
    // Every view's words name the tray's items only while the user sees the icon.
    m_coordinator.keyNames().setTrayVisible(shown);
    if (shown == m_trayShown) {
        return;
    }
    m_trayShown = shown;
    emit trayShownChanged(shown);
}

bool MenuBarController::qtWouldOfferItsIconToTheWatcher() const
{
    // Taken from what the watcher told our item, never asked again here: a watcher that hangs
    // would hold up the program. One that has not answered counts as claiming a host, as our own
    // docked icon shows whichever way Qt would choose.
    return m_item && m_item->isWatcherPresent() && m_item->watcherClaimsHost().value_or(true);
}

bool MenuBarController::qtServesItemHosts() const
{
    // Qt puts its item on the bus under a name like ours, on a connection of its own.
    const auto bus = QDBusConnection::sessionBus();
    const auto* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) {
        return false;
    }
    const QString prefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    const QStringList names = daemon->registeredServiceNames().value();
    return std::any_of(names.begin(), names.end(), [&](const QString& name) {
        return name.startsWith(prefix) && (!m_item || name != m_item->serviceName())
            && daemon->servicePid(name).value() == QCoreApplication::applicationPid();
    });
}

void MenuBarController::showXEmbed()
{
    if (!m_tray && !m_qtTrayMade && qtWouldOfferItsIconToTheWatcher()) {
        // Qt would offer its icon to that watcher, for the rest of the run: ours is docked instead.
        m_ownXEmbed = true;
        m_services.logger.notice("app",
            "tray: the tray watcher claims a host that does not show the icon; the icon is docked in the XEmbed "
            "tray by the program itself");
    }
    if (m_ownXEmbed) {
        showOwnXEmbed();
        return;
    }
    if (m_tray && m_tray->isVisible()) {
        return;
    }
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_qtTrayMade = true;
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                m_menu->popup(QCursor::pos());
            }
        });
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(tooltipText(m_toolTip));
    }
    m_tray->show();
    if (qtServesItemHosts()) {
        // Qt offers its icon to the watcher and will not dock one in this run: two items on the
        // bus otherwise, and ours carries the menu the same way. The XEmbed tray gets our own.
        m_tray.reset();
        m_ownXEmbed = true;
        m_services.logger.notice("app",
            "tray: Qt's tray icon went to the tray watcher; the icon is docked in the XEmbed tray by the "
            "program itself");
        showOwnXEmbed();
        return;
    }
    if (!m_xembedTray->isPresent()) {
        m_services.logger.notice("app", "tray: no system tray host yet; the icon shows when one appears");
    }
}

void MenuBarController::hideXEmbed()
{
    if (m_tray) {
        m_tray->hide();
    }
    // Its window goes with it, and the tray takes the icon out.
    m_ownTray.reset();
}

void MenuBarController::showOwnXEmbed()
{
    if (m_ownTray && m_ownTray->dockedInCurrentTray()) {
        return;
    }
    // A tray that went leaves our window behind on the screen; a new one gets a new window.
    m_ownTray.reset();
    if (!m_xembedTray->isPresent()) {
        m_services.logger.notice("app", "tray: no system tray host yet; the icon shows when one appears");
        return;
    }
    auto icon = std::make_unique<XEmbedTrayIcon>();
    icon->setIcon(m_icon);
    icon->setToolTip(tooltipText(m_toolTip));
    connect(icon.get(), &XEmbedTrayIcon::activated, this, [this](QPoint at) { m_menu->popup(at); });
    if (!icon->dock()) {
        m_services.logger.error("app", "tray: the XEmbed tray did not take the icon; asking again when a tray starts");
        return;
    }
    m_ownTray = std::move(icon);
}

void MenuBarController::startItem()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    m_item = std::make_unique<StatusNotifierItem>(bus, *m_menu);
    m_item->onMenu = [this](int x, int y) { m_menu->popup(QPoint(x, y)); };
    m_item->onRegistered = [this](const SniRegistration& registration) {
        logRegistration(registration);
        itemAnswered(registration);
    };
    m_item->onWatcherChanged = [this](bool present) {
        if (present) {
            m_services.logger.notice("app", "tray: a StatusNotifierItem watcher appeared; the icon is offered to it");
            m_itemShown = ItemShown::Waiting;
            m_hostWait->start();
        } else {
            m_services.logger.notice("app",
                "tray: the StatusNotifierItem watcher left; the icon goes to an XEmbed "
                "tray, when there is one");
        }
        placeIcon();
    };
    // A change skipped while the host showed the menu reaches its copy once it is closed.
    m_item->menuExporter().onClosedInHost = [this] { scheduleRebuild(); };
    m_item->setIcon(m_icon);
    m_item->setToolTip(m_toolTip);
    if (!m_item->start()) {
        m_services.logger.error("app", "tray: the icon could not be put on the session bus");
        m_item.reset();
        return;
    }
    if (m_item->isWatcherPresent()) {
        m_itemShown = ItemShown::Waiting;
        m_hostWait->start();
    }
}

void MenuBarController::logRegistration(const SniRegistration& registration)
{
    if (registration.taken) {
        m_services.logger.notice("app",
            registration.hostRegistered
                ? "tray: the StatusNotifierItem watcher took the icon and has a tray host to show it"
                : "tray: the StatusNotifierItem watcher took the icon; it shows once a tray host registers");
        return;
    }
    const std::string refused
        = "tray: the StatusNotifierItem watcher did not take the icon (" + registration.error.toStdString() + "); ";
    if (registration.retryInMs > 0) {
        m_services.logger.error(
            "app", refused + "asking again in " + std::to_string(registration.retryInMs / 1000) + " s");
    } else {
        m_services.logger.error("app", refused + "asking again when a watcher or a tray host appears");
    }
}

MenuBarController::~MenuBarController()
{
    // The item and the XEmbed icon hold the menu.
    m_item.reset();
    if (m_tray) {
        m_tray->setContextMenu(nullptr);
    }
}

bool MenuBarController::isAnimating() const
{
    return m_waveTimer && m_waveTimer->isActive();
}

void MenuBarController::refreshIcon()
{
    const TrayView view
        = m_model.refresh(m_coordinator.state(), m_coordinator.hint(), m_services.desktop.reduceMotion());
    if (m_model.isAnimating()) {
        if (!m_waveTimer) {
            m_waveTimer = new QTimer(this);
            m_waveTimer->setInterval(static_cast<int>(TrayIconModel::kFrameInterval * 1000));
            connect(m_waveTimer, &QTimer::timeout, this, &MenuBarController::stepWave);
        }
        if (!m_waveTimer->isActive()) {
            m_waveTimer->start();
        }
    } else if (m_waveTimer) {
        // The timer exists only while the animation runs: no repeating timer when idle.
        delete m_waveTimer;
        m_waveTimer = nullptr;
    }
    show(view);
}

void MenuBarController::stepWave()
{
    show(m_model.stepWave());
}

void MenuBarController::show(const TrayView& view)
{
    m_view = view;
    const Appearance look = Theme::systemAppearance(m_services.desktop.colorScheme(), QGuiApplication::palette());
    m_icon = m_iconCache.icon(view, look);
    m_toolTip = view.tooltip;
    if (m_tray) {
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(tooltipText(m_toolTip));
    }
    if (m_ownTray) {
        m_ownTray->setIcon(m_icon);
        m_ownTray->setToolTip(tooltipText(m_toolTip));
    }
    if (m_item) {
        m_item->setIcon(m_icon);
        m_item->setToolTip(m_toolTip);
    }
}

StatusMenuInputs MenuBarController::menuInputs() const
{
    StatusMenuInputs in;
    in.state = m_coordinator.state();
    in.hint = m_coordinator.hint();
    in.appTip = m_coordinator.appTip();
    in.detail = m_coordinator.detail();
    in.hotkeyProblem = m_coordinator.hotkeyProblem();
    in.premiumStatus = m_coordinator.premiumStatus();
    in.hasLastReading = m_coordinator.lastReading().has_value();
    in.unlistened = static_cast<int>(m_coordinator.queue().unlistened().size());
    in.readHotkey = m_settings.readHotkey();
    in.holdKey = m_settings.holdKey();
    // The save line names no key where the desktop gives Sayloft none.
    in.saveHotkey = m_coordinator.keyNames().hasSaveKey() ? m_settings.saveHotkey() : std::nullopt;
    in.keyLabels = m_coordinator.keyNames().labels();
    in.diagnosticsEnabled = m_settings.diagnosticsEnabled();
    in.voiceIdentifier = m_settings.voiceIdentifier();
    in.pace = m_settings.pace();
    in.measuredWPM = m_settings.measuredWPM();
    in.preferredLanguages
        = m_services.preferredLanguages ? m_services.preferredLanguages() : std::vector<std::string> {};
    // Voices still being listed are added when the listing arrives: building the menu never waits.
    if (m_coordinator.systemSpeech().hasVoiceList()) {
        in.voices = m_coordinator.systemSpeech().availableVoices();
    }
    in.canReport = m_services.canReport;
    // As last heard: the bus's notices keep it current and rebuild the menu when it changes, so a
    // rebuild never waits on a hung accessibility bus.
    in.accessibilityTrusted = m_services.accessibility.lastKnownEnabled();
    in.screenCaptureAllowed = m_services.capture.hasCapturePermission();
    in.screenCaptureConsentKept = m_services.capture.isConsentKept();
    in.screenCaptureRefused = m_coordinator.isScreenSharingRefused();
    in.loginStatus = m_services.loginItem.status() == LoginItem::Status::Enabled ? LoginItemStatus::Enabled
                                                                                 : LoginItemStatus::NotRegistered;
    in.installed = m_services.installed;
    in.context = m_coordinator.keyNames().context();
    return in;
}

void MenuBarController::scheduleRebuild()
{
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPending = false;
            // An open menu does not change under the pointer, ours or the host's copy; it is
            // rebuilt when it next opens.
            if (!m_menu->isVisible() && !(m_item && m_item->menuExporter().isOpenInHost())) {
                rebuildMenu();
            }
        },
        Qt::QueuedConnection);
}

void MenuBarController::rebuildMenu()
{
    std::vector<MenuRow> rows = buildStatusMenu(menuInputs());
    // Most changes during a reading leave the rows as they were: the menu, and a host's copy of it,
    // stay as they are.
    if (rows == m_rows) {
        return;
    }
    m_menu->clear();
    qDeleteAll(m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    addRows(*this, *m_menu, rows);
    m_rows = std::move(rows);
}

void MenuBarController::perform(MenuCommand command, const std::optional<std::string>& payload)
{
    // Choosing a row may have flipped its own check mark whatever the command does: the next
    // rebuild fills the menu anew.
    m_rows.clear();
    switch (command) {
    case MenuCommand::None:
        break;
    case MenuCommand::ShowDashboard:
        call(openDashboard);
        break;
    case MenuCommand::ShowSettings:
        call(openSettings);
        break;
    case MenuCommand::ShowVoices:
        call(openVoices);
        break;
    case MenuCommand::ShowQueue:
        call(openQueue);
        break;
    case MenuCommand::ShowSetup:
        call(openSetup);
        break;
    case MenuCommand::ShowReport:
        call(openReport);
        break;
    case MenuCommand::DismissTip:
        m_coordinator.dismissAppTip();
        break;
    case MenuCommand::ReadFromMenu:
        m_coordinator.activateFromMenu();
        break;
    case MenuCommand::TogglePause:
        m_coordinator.session().togglePause();
        break;
    case MenuCommand::SkipBack:
        m_coordinator.session().skip(-1);
        break;
    case MenuCommand::SkipForward:
        m_coordinator.session().skip(1);
        break;
    case MenuCommand::StopReading:
        m_coordinator.stop();
        break;
    case MenuCommand::PlayQueue:
        m_coordinator.playQueue();
        break;
    case MenuCommand::PickVoice:
        // The running reading keeps its voice; the next one takes the new one.
        m_settings.setVoiceIdentifier(payload);
        break;
    case MenuCommand::PickPace:
        if (auto preset = payload ? pacePresetFromString(*payload) : std::nullopt) {
            m_settings.setPace(*preset);
            m_coordinator.applySpeechSettings();
        }
        break;
    case MenuCommand::GrantAccessibility:
        // The same requests as the windows' "Allow…" buttons.
        Permissions::requestAccessibility(m_services.accessibility, m_services.workspace, m_services.logger);
        break;
    case MenuCommand::GrantScreenCapture:
        Permissions::requestScreenRecording(m_services.capture, m_services.workspace, m_services.logger);
        break;
    case MenuCommand::ToggleLogin:
        toggleLogin();
        break;
    case MenuCommand::ShowHelp:
        showHelp();
        break;
    case MenuCommand::Quit:
        QCoreApplication::quit();
        break;
    }
}

void MenuBarController::toggleLogin()
{
    // A copy outside the install folder never writes an autostart entry, whatever calls this.
    if (!m_services.installed) {
        return;
    }
    m_services.defaults.setValue(Migration::kLoginChoiceKey, DefaultsValue(true));
    try {
        m_services.loginItem.set(m_services.loginItem.status() != LoginItem::Status::Enabled);
    } catch (const std::system_error& error) {
        m_services.logger.error("app", std::string("login item: ") + error.what());
    }
}

void MenuBarController::showHelp()
{
    const bool hasService = m_services.canReport;
    // Where the shortcuts do not start a reading, the help says what does instead of naming them.
    const ReadingKeyPresentation shown = m_coordinator.keyNames().presentation(m_settings);
    const KeyNames& names = m_coordinator.keyNames();
    QString help = helpText(m_settings.readHotkey(), m_settings.holdKey(), m_settings.pauseHotkey(),
        names.hasSaveKey() ? m_settings.saveHotkey() : std::nullopt, hasService, names.labels(), shown.helpLine);
    // In a Wayland session say first how reading starts there.
    if (const QString how = WaylandGuide::howReadingWorks(m_coordinator.keyNames().context()); !how.isEmpty())
        help = how + QStringLiteral("\n\n") + help;
    m_services.alerts.inform(QStringLiteral("Sayloft"), help);
}

} // namespace sayloft
