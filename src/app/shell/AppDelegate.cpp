#include "shell/AppDelegate.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/AppIdentity.h"
#include "common/Scheduler.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/ContinuousReading.h"
#include "coordinator/LookupExtractor.h"
#include "dashboard/DashboardView.h"
#include "defaults/Defaults.h"
#include "desktop/DesktopSettings.h"
#include "forms/OnboardingView.h"
#include "forms/ReportView.h"
#include "log/Logger.h"
#include "login/LoginItem.h"
#include "settings/Feedback.h"
#include "settings/Migration.h"
#include "settings/ReadingSettings.h"
#include "shell/AccessibilityRelaunch.h"
#include "shell/AppearanceWatcher.h"
#include "shell/DashboardForms.h"
#include "shell/MenuBarController.h"
#include "shell/PanelDecision.h"
#include "shell/PlayerPanel.h"
#include "shell/StatusMenu.h"
#include "ui/AppIconCache.h"
#include "ui/Format.h"
#include "ui/LoginItemStatus.h"
#include "ui/Symbols.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <system_error>
#include <type_traits>

namespace sayloft {

namespace {

// Loading the recogniser takes about half a second of processor time, on the recognition's own
// threads: soon after the launch line, so that a reading asked for in the first seconds after the
// start does not load it itself.
constexpr double kPrepareRecognitionDelaySeconds = 0.5;

// Asks an extractor once, on its own worker thread, which applications are on screen, so that its
// bus connection and the applications' processes are known before the first reading asks them; the
// answer is dropped.
QCoro::Task<> askShownApplicationsAhead(LookupExtractor* extractor)
{
    try {
        co_await extractor->shownApplications();
    } catch (...) {
        // The first reading asks again, and is told why.
    }
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// A callback that calls `method` with `args` on the delegate while it is alive, and does nothing
// once it is gone.
template <typename... Params>
std::function<void()> whileAlive(
    AppDelegate* delegate, void (AppDelegate::*method)(Params...), std::decay_t<Params>... args)
{
    return [self = QPointer<AppDelegate>(delegate), method, args...] {
        if (self) {
            (self.data()->*method)(args...);
        }
    };
}

} // namespace

AppDelegate::AppDelegate(ShellPorts ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_appearance(std::make_unique<AppearanceWatcher>(m_ports.desktop))
    , m_icons(std::make_unique<AppIconCache>())
    , m_formats(std::make_unique<FormatCache>())
{
}

AppDelegate::~AppDelegate()
{
    // The coordinator's last changes must not reach a half-destroyed shell.
    if (m_coordinator) {
        disconnect(m_coordinator.get(), nullptr, this, nullptr);
    }
}

void AppDelegate::finishLaunching()
{
    CoordinatorPorts& ports = m_ports.coordinator;
    // 1. The earlier build's settings, before anything reads the defaults.
    Migration::run(ports.defaults);
    // 2. Settings, 3. the coordinator with its stores, engines and session.
    m_settings = std::make_unique<ReadingSettings>(ports.defaults);
    m_coordinator = std::make_unique<AppCoordinator>(*m_settings, ports);
    // 4. The tray, showing the idle icon.
    m_feedback = std::make_unique<Feedback>(ports.http, ports.service, ports.defaults, ports.logger, ports.currentDate);
    m_menuBar = std::make_unique<MenuBarController>(*m_coordinator, *m_settings,
        MenuBarController::Services {
            .desktop = m_ports.desktop,
            .accessibility = ports.accessibilityPermission,
            .capture = ports.capture,
            .workspace = ports.workspace,
            .logger = ports.logger,
            .alerts = m_ports.alerts,
            .defaults = ports.defaults,
            .loginItem = m_ports.loginItem,
            .synthesizer = ports.synthesizer,
            .preferredLanguages = ports.preferredLanguages,
            .canReport = m_feedback->canReport(),
            .installed = m_ports.installed,
        });
    // 5. The player panel is made when it first shows.
    // 6. The tray's ways into the windows.
    m_menuBar->openSettings = whileAlive(this, &AppDelegate::showDashboard, DashboardNav::Page::Settings);
    m_menuBar->openDashboard = whileAlive(this, &AppDelegate::showDashboard, std::nullopt);
    m_menuBar->openQueue = whileAlive(this, &AppDelegate::showDashboard, DashboardNav::Page::Queue);
    m_menuBar->openVoices = whileAlive(this, &AppDelegate::showDashboard, DashboardNav::Page::Voices);
    m_menuBar->openSetup = whileAlive(this, &AppDelegate::showSetup);
    m_menuBar->openReport = whileAlive(this, &AppDelegate::showReport);
    // 7. The shared word fixes, at most once a day, without holding up the launch.
    QCoro::connect(m_feedback->refreshShared(*m_settings, false), this, [] {});
    // 8. Every change the coordinator reports.
    connect(m_coordinator.get(), &AppCoordinator::changed, this, &AppDelegate::stateChanged);
    // 9, 10. The user's shortcuts and the developer trigger.
    m_coordinator->registerHotkeys();
    m_coordinator->installDevTriggerIfEnabled();
    // 11.
    installMainMenu();
    // 12.
    takeCareOfLoginItem();
    // 13. Asked once, with a bound: the launch line and the guide both go by the answer.
    const bool accessibility = ports.accessibilityPermission.isEnabled();
    logLaunch(accessibility);
    m_ports.coordinator.scheduler.schedule(kPrepareRecognitionDelaySeconds, m_coordinator.get(),
        [coordinator = m_coordinator.get(), &ports, accessibility] {
            coordinator->prepareRecognition();
            if (accessibility) {
                QCoro::connect(askShownApplicationsAhead(&ports.selectionExtractor), coordinator, [] {});
                QCoro::connect(askShownApplicationsAhead(&ports.cursorExtractor), coordinator, [] {});
            }
        });
    // 14. The setup guide while accessibility is off or the guide was never finished.
    if (!accessibility || !ports.defaults.boolValue(kSetupDoneKey)) {
        showSetup();
    }
    // Accessibility that comes on from now on needs a new copy for these windows to be read.
    if (m_ports.relaunch) {
        m_relaunch = std::make_unique<AccessibilityRelaunch>(
            ports.accessibilityPermission, accessibility,
            [coordinator = QPointer<AppCoordinator>(m_coordinator.get())] {
                return coordinator && coordinator->state().isActive();
            },
            [self = QPointer<AppDelegate>(this)] {
                if (self) {
                    self->m_ports.coordinator.logger.notice(LogCategory::kApp,
                        "relaunch: accessibility came on; a new copy takes over so that its windows can be read");
                    self->m_ports.relaunch(self->shownWindows());
                }
            });
        connect(
            m_coordinator.get(), &AppCoordinator::changed, m_relaunch.get(), &AccessibilityRelaunch::readingChanged);
    }
}

void AppDelegate::openStartWindows(const StartWindows& windows)
{
    if (windows.page) {
        showDashboard(DashboardNav::pageFromName(QString::fromStdString(*windows.page)));
    }
    if (windows.setup) {
        showSetup();
    }
}

StartWindows AppDelegate::shownWindows() const
{
    StartWindows shown;
    shown.setup = m_setupWindow && m_setupWindow->isVisible();
    if (m_dashboardWindow && m_dashboardWindow->isVisible()) {
        shown.page = DashboardNav::name(m_nav.page()).toStdString();
    }
    return shown;
}

void AppDelegate::takeCareOfLoginItem()
{
    // Only the installed copy registers itself; a copy from a build folder never writes an entry.
    if (!m_ports.installed) {
        return;
    }
    Defaults& defaults = m_ports.coordinator.defaults;
    auto registerItem = [this] {
        try {
            m_ports.loginItem.set(true);
        } catch (const std::system_error& error) {
            m_ports.coordinator.logger.error("app", std::string("login item: ") + error.what());
        }
    };
    if (defaults.boolValue(kReRegisterLoginItemKey)) {
        registerItem();
        defaults.remove(kReRegisterLoginItemKey);
    }
    if (!defaults.value(kStartAtLoginChosenKey)) {
        registerItem();
        defaults.setValue(kStartAtLoginChosenKey, DefaultsValue(true));
    }
}

void AppDelegate::logLaunch(bool accessibility)
{
    const CoordinatorPorts& ports = m_ports.coordinator;
    const bool loginEnabled = m_ports.loginItem.status() == LoginItem::Status::Enabled;
    m_launchLine = std::string("launched: installed=") + boolText(m_ports.installed)
        + " accessibility=" + boolText(accessibility)
        + " screenRecording=" + boolText(ports.capture.hasCapturePermission()) + " startAtLogin="
        + loginItemStatusText(loginEnabled ? LoginItemStatus::Enabled : LoginItemStatus::NotRegistered).toStdString();
    ports.logger.notice("app", m_launchLine);
}

void AppDelegate::stateChanged()
{
    m_menuBar->refreshIcon();
    ++m_hideGeneration;
    const PanelDecision decision = decidePanel(m_coordinator->state(), m_coordinator->hint().has_value(),
        m_coordinator->isSpeechGateOpen(), m_settings->showPlayer());
    switch (decision.action) {
    case PanelDecision::Action::Hide:
        hidePanel();
        break;
    case PanelDecision::Action::Show:
        panel()->showNearTopRight();
        break;
    case PanelDecision::Action::ShowThenHide: {
        panel()->showNearTopRight();
        const std::uint64_t generation = m_hideGeneration;
        QPointer<AppDelegate> self(this);
        m_ports.coordinator.scheduler.schedule(decision.hideAfterSeconds, this, [self, generation] {
            if (self && self->m_hideGeneration == generation) {
                self->hidePanel();
            }
        });
        break;
    }
    }
}

PlayerPanel* AppDelegate::panel()
{
    if (!m_panel && m_coordinator) {
        m_panel = std::make_unique<PlayerPanel>(*m_coordinator, *m_settings);
    }
    return m_panel.get();
}

void AppDelegate::hidePanel()
{
    if (m_panel) {
        m_panel->hide();
    }
}

void AppDelegate::bringToFront(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

std::unique_ptr<QWidget> AppDelegate::makeWindow(std::unique_ptr<QWidget> content, const QString& title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->setWindowIcon(Symbols::appIcon());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        layout->addWidget(content.release());
    }
    addWindowShortcuts(*window);
    m_appearance->watch(window.get());
    return window;
}

void AppDelegate::showDashboard(std::optional<DashboardNav::Page> page)
{
    if (page) {
        m_nav.setPage(*page);
    }
    // Its pages list voices: the speech service's join them as they come.
    m_coordinator->listEveryVoice();
    if (!m_dashboardWindow) {
        auto view = std::make_unique<DashboardView>(DashboardContext {
            .coordinator = *m_coordinator,
            .settings = *m_settings,
            .nav = m_nav,
            .icons = *m_icons,
            .desktop = m_ports.desktop,
            .openSetup = whileAlive(this, &AppDelegate::showSetup),
            .forms = DashboardForms::make({ .loginItem = &m_ports.loginItem, .installed = m_ports.installed }),
            .formats = *m_formats,
        });
        std::unique_ptr<QWidget> content = std::move(view);
        if (m_ports.coordinator.desktop == DesktopKind::Sway) {
            // sway tiles a window at the size its layout gives, below any minimum the window asks
            // for: there the dashboard scrolls within its tile instead of drawing past its edges.
            auto scroll = std::make_unique<QScrollArea>();
            scroll->setObjectName(QStringLiteral("dashboardScrollArea"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setWidget(content.release());
            content = std::move(scroll);
        }
        m_dashboardWindow = makeWindow(std::move(content), QStringLiteral("Sayloft"));
        m_dashboardWindow->setObjectName(QStringLiteral("dashboardWindow"));
        m_dashboardWindow->resize(kDashboardWidth, kDashboardHeight);
        // Centred once; afterwards it keeps the place the user gives it.
        WindowPlacement::fitToScreen(*m_dashboardWindow, WindowPlacement::Anchor::Centre);
    }
    bringToFront(*m_dashboardWindow);
}

void AppDelegate::showSetup()
{
    if (!m_setupWindow) {
        auto guide = std::make_unique<OnboardingView>(*m_settings,
            OnboardingView::servicesOf(*m_coordinator, m_ports.coordinator),
            whileAlive(this, &AppDelegate::finishSetup));
        const QSize size = guide->size(); // as tall as its texts need in this desktop's fonts
        m_setupWindow = makeWindow(std::move(guide), QStringLiteral("Set up Sayloft"));
        m_setupWindow->setObjectName(QStringLiteral("setupWindow"));
        m_setupWindow->setFixedSize(size);
        WindowPlacement::fitToScreen(*m_setupWindow, WindowPlacement::Anchor::Centre);
    }
    bringToFront(*m_setupWindow);
}

void AppDelegate::finishSetup()
{
    m_ports.coordinator.defaults.setValue(kSetupDoneKey, DefaultsValue(true));
    if (m_setupWindow) {
        m_setupWindow->close();
    }
    if (m_ports.coordinator.accessibilityPermission.isEnabled()) {
        showDashboard(std::nullopt);
    }
}

void AppDelegate::showReport()
{
    const std::optional<LastReading>& reading = m_coordinator->lastReading();
    if (!reading) {
        return;
    }
    if (m_reportWindow) {
        m_reportWindow->close();
        // Not deleted at once: the request may come from one of its own widgets.
        m_reportWindow.release()->deleteLater();
    }
    m_reportWindow = makeWindow(nullptr, QStringLiteral("Report a Problem"));
    // The form closes its own window only: a report sent from a form that was replaced meanwhile
    // must not close the newer one when its thanks time is up.
    QPointer<QWidget> window(m_reportWindow.get());
    m_reportWindow->layout()->addWidget(new ReportView(
        *reading,
        [window] {
            if (window) {
                window->close();
            }
        },
        ReportView::Services { *m_feedback, m_ports.coordinator.scheduler, m_ports.coordinator.currentDate }));
    m_reportWindow->setObjectName(QStringLiteral("reportWindow"));
    // Fixed to what the form needs, and following it: the note grows to four lines, the sentence
    // box and the result line come and go, and a window pinned at its first height squeezes them.
    m_reportWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_reportWindow->adjustSize();
    WindowPlacement::fitToScreen(*m_reportWindow, WindowPlacement::Anchor::Centre);
    bringToFront(*m_reportWindow);
}

void AppDelegate::closeReport()
{
    if (m_reportWindow) {
        m_reportWindow->close();
    }
}

void AppDelegate::installMainMenu()
{
    if (!m_windowActions.empty()) {
        return;
    }
    auto add = [this](const QString& text, QKeySequence key, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        m_windowActions.push_back(action);
    };
    add(QStringLiteral("Quit Sayloft"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });
    for (int index = 0; index < static_cast<int>(DashboardNav::kAllPages.size()); ++index) {
        add(DashboardNav::name(DashboardNav::kAllPages[static_cast<std::size_t>(index)]),
            QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(Qt::Key_1 + index))),
            [this, index] { showPage(index); });
    }
    add(QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->close();
        }
    });
    add(QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    for (QWidget* window : { m_dashboardWindow.get(), m_setupWindow.get(), m_reportWindow.get() }) {
        if (window) {
            addWindowShortcuts(*window);
        }
    }
}

void AppDelegate::addWindowShortcuts(QWidget& window)
{
    for (QAction* action : m_windowActions) {
        window.addAction(action);
    }
}

void AppDelegate::showPage(int index)
{
    if (index < 0 || index >= static_cast<int>(DashboardNav::kAllPages.size())) {
        return;
    }
    showDashboard(DashboardNav::kAllPages[static_cast<std::size_t>(index)]);
}

void AppDelegate::handleReopen()
{
    showDashboard(std::nullopt);
}

void AppDelegate::handleCommand(RemoteCommand command, std::optional<double> startedAt)
{
    m_ports.coordinator.logger.notice(LogCategory::kApp, "command: " + std::string(toString(command)));
    switch (command) {
    case RemoteCommand::Reopen:
        handleReopen();
        break;
    case RemoteCommand::Read:
        // What the toggle-read shortcut does: a reading going stops, else the highlight or the text
        // at the pointer is read.
        m_coordinator->toggleReading();
        break;
    case RemoteCommand::ReadPress:
        m_coordinator->readingKeyCommand(KeyCommandOrder::Transition::Press, startedAt);
        break;
    case RemoteCommand::ReadRelease:
        m_coordinator->readingKeyCommand(KeyCommandOrder::Transition::Release, startedAt);
        break;
    case RemoteCommand::ReadContinuous:
        ContinuousReading::start(*m_coordinator);
        break;
    case RemoteCommand::Stop:
        m_coordinator->stop();
        break;
    case RemoteCommand::PauseResume:
        m_coordinator->session().togglePause();
        break;
    case RemoteCommand::Dashboard:
        showDashboard(std::nullopt);
        break;
    case RemoteCommand::Settings:
        showDashboard(DashboardNav::Page::Settings);
        break;
    }
}

} // namespace sayloft
