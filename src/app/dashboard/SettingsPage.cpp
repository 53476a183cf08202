#include "dashboard/SettingsPage.h"

namespace sayloft {

SettingsPage::SettingsPage(const DashboardContext&, QWidget* parent)
    : FormPage(
        QStringLiteral("Settings"), QStringLiteral("Permissions, shortcuts and what gets read."), new QWidget, parent)
{
    setObjectName(QStringLiteral("settingsPage"));
}

} // namespace sayloft
