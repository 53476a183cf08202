/*
 * Builds the dashboard's two page factories: the Settings page gets a SettingsView wired to the
 * coordinator, the settings and the shell's host values, and the Voices page gets an
 * ElevenLabsSection. Each factory makes a new widget under the given parent whenever the dashboard
 * calls it.
 */
#include "shell/DashboardForms.h"

#include "coordinator/AppCoordinator.h"
#include "forms/Relaunch.h"
#include "forms/SettingsView.h"
#include "forms/account/ElevenLabsSection.h"
#include "shell/Installation.h"
#include "ui/DesktopFilePicker.h"

#include <QCoreApplication>

namespace sayloft {

namespace {

// The relaunch callback keeps only the logger's address, so that logger must outlive every
// settings view; after starting the new copy it quits this one.
SettingsServices servicesOf(const DashboardContext& context, const SettingsHost& host)
{
    const CoordinatorPorts& ports = context.coordinator.ports();
    return SettingsServices {
        .coordinator = context.coordinator,
        .settings = context.settings,
        .ports = ports,
        .loginItem = host.loginItem,
        .installed = host.installed,
        .openSetup = context.openSetup,
        .relaunch =
            [logger = &ports.logger] {
                Relaunch::relaunch(Installation::runningExecutable(), *logger, [] { QCoreApplication::quit(); });
            },
        .chooseDesktopFile = DesktopFilePicker::chooseWithDialog,
    };
}

} // namespace

PageForms DashboardForms::make(SettingsHost host)
{
    return PageForms {
        .settings = [host](const DashboardContext& context, QWidget* parent) -> QWidget* {
            return new SettingsView(servicesOf(context, host), parent);
        },
        .account = [](const DashboardContext& context, QWidget* parent) -> QWidget* {
            return new ElevenLabsSection(
                context.coordinator, context.settings, context.coordinator.ports().logger, context.desktop, parent);
        },
    };
}

} // namespace sayloft
