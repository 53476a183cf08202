#include "dashboard/SettingsPage.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "forms/Relaunch.h"
#include "forms/SettingsView.h"
#include "shell/Installation.h"

#include <QCoreApplication>

namespace sayloft {

namespace {

SettingsServices servicesOf(const DashboardContext& context)
{
    const CoordinatorPorts& ports = context.coordinator.ports();
    return SettingsServices {
        .coordinator = context.coordinator,
        .settings = context.settings,
        .ports = ports,
        .loginItem = context.settingsHost.loginItem,
        .installed = context.settingsHost.installed,
        .openSetup = context.openSetup,
        .relaunch =
            [logger = &ports.logger] {
                Relaunch::relaunch(Installation::runningExecutable(), *logger, [] { QCoreApplication::quit(); });
            },
        .chooseDesktopFile = DesktopFilePicker::chooseWithDialog,
    };
}

} // namespace

SettingsPage::SettingsPage(const DashboardContext& context, QWidget* parent)
    : FormPage(QStringLiteral("Settings"), QStringLiteral("Permissions, shortcuts and what gets read."),
        new SettingsView(servicesOf(context)), parent)
{
    setObjectName(QStringLiteral("settingsPage"));
}

} // namespace sayloft
