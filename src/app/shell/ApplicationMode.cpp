#include "shell/ApplicationMode.h"

#include "ax/AccessibilityPermission.h"
#include "common/Scheduler.h"
#include "desktop/PortalDesktopSettings.h"
#include "desktop/X11WindowHints.h"
#include "forms/Relaunch.h"
#include "log/Logger.h"
#include "login/XdgAutostartLoginItem.h"
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"
#include "shell/CommandMode.h"
#include "shell/Installation.h"
#include "shell/MprisPlayer.h"
#include "shell/QtPlatform.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "ui/Alerts.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sayloft::ApplicationMode {

int run(int argc, char** argv, bool verbose, std::optional<RemoteCommand> startCommand, StartWindows windows)
{
    // The program reads other windows through X11; a Wayland session runs it through Xwayland. The
    // session may name another platform (QT_QPA_PLATFORM=wayland), which these windows do not use.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !X11WindowHints::isDisplayReachable()) {
        std::fputs("sayloft: no X11 display (DISPLAY is unset or does not answer); the tray application "
                   "needs one. The command-line modes (--selftest, --snapshot-dashboard) run without.\n",
            stderr);
        return 1;
    }
    if (!QtPlatform::choose(QStringLiteral("xcb"))) {
        std::fputs("sayloft: Qt's X11 platform plugin (xcb) is missing; install libqt6gui6.\n", stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sayloft"));
    QApplication::setDesktopFileName(QStringLiteral("com.sayloft.app"));
    QApplication::setWindowIcon(Symbols::appIcon());
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // A log-out or `kill` ends the program as its Quit does: the settings, queue and history it still
    // holds (a write the disk refused, or one not yet due) are written as the objects end. Caught from
    // here on; a request made while it starts is answered once its loop runs.
    TerminationSignals termination;

    TimerScheduler instanceTimers;
    SingleInstance instance(qEnvironmentVariable("XDG_RUNTIME_DIR"), instanceTimers);
    const SingleInstance::Role role = instance.claim();
    if (role == SingleInstance::Role::Secondary) {
        return 0;
    }

    MessageBoxAlerts alerts;
    AppServices services(
        [&alerts] {
            return alerts.confirm(QStringLiteral("Turn on accessibility?"),
                QStringLiteral("Sayloft reads the text of other apps through the desktop's accessibility "
                               "support, which is off. Turn it on? It stays on, after you log in again too, "
                               "until you turn it off in the desktop's accessibility settings."),
                QStringLiteral("Turn On"));
        },
        AppServices::Replacements {
            .logMirror = verbose ? SyslogLogger::Mirror::Everything : SyslogLogger::Mirror::Errors });
    if (role == SingleInstance::Role::Alone) {
        services.logger().notice("app", "single instance: not checked, " + instance.problem().toStdString());
    }

    const std::filesystem::path executable = Installation::runningExecutable().toStdString();
    XdgAutostartLoginItem loginItem(XdgAutostartLoginItem::userAutostartFolder(), executable);
    PortalDesktopSettings desktop;
    AppDelegate delegate(ShellPorts {
        .coordinator = services.ports(),
        .loginItem = loginItem,
        .desktop = desktop,
        .alerts = alerts,
        .installed = Installation::isThisCopyInstalled(),
        .relaunch =
            [&instance, &services, verbose](const StartWindows& shown) {
                QStringList arguments;
                for (const std::string& argument : applicationArguments(verbose, shown)) {
                    arguments << QString::fromStdString(argument);
                }
                // The new copy must find nobody listening, whenever it starts.
                instance.release();
                Relaunch::startAfterExit(Installation::runningExecutable(), arguments, services.logger());
                // The settings reach the disk as the objects that hold them end with the loop.
                QCoreApplication::quit();
            },
    });
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::handleReopen);
    QObject::connect(&instance, &SingleInstance::commandRequested, &delegate, &AppDelegate::handleCommand);
    delegate.finishLaunching();
    delegate.openStartWindows(windows);
    MprisPlayer mediaPlayer(*delegate.coordinator(), QDBusConnection::sessionBus());
    if (startCommand) {
        // Once the loop runs, so that the window opens after (and above) any the launch opened.
        QTimer::singleShot(0, &delegate,
            [&delegate, &alerts, &services, answer = CommandMode::answerAtStart(*startCommand),
                command = *startCommand] {
                if (answer.carryOut) {
                    delegate.handleCommand(*answer.carryOut);
                } else {
                    services.logger().notice(
                        "app", "command at start: " + std::string(toString(command)) + ", nothing done");
                }
                if (!answer.noticeTitle.isEmpty()) {
                    alerts.inform(answer.noticeTitle, answer.noticeText);
                }
            });
    }
    QObject::connect(&termination, &TerminationSignals::received, &delegate, [&services](int number) {
        services.logger().notice("app", "quitting: asked to end by signal " + std::to_string(number));
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

} // namespace sayloft::ApplicationMode
