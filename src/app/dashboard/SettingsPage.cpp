/*
 * Settings page: a form page titled "Settings" around the form made by the context's settings
 * maker.
 */
#include "dashboard/SettingsPage.h"

#include "dashboard/DashboardContext.h"

namespace sayloft {

SettingsPage::SettingsPage(const DashboardContext& context, QWidget* parent)
    : FormPage(QStringLiteral("Settings"), QStringLiteral("Permissions, shortcuts and what gets read."),
        context.forms.settings ? context.forms.settings(context, nullptr) : nullptr, parent)
{
    setObjectName(QStringLiteral("settingsPage"));
}

} // namespace sayloft
