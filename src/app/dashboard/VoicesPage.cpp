/*
 * Voices page: a "Voices" form page around an empty placeholder widget. The context is not used.
 */
#include "dashboard/VoicesPage.h"

namespace sayloft {

VoicesPage::VoicesPage(const DashboardContext&, QWidget* parent)
    : FormPage(QStringLiteral("Voices"), QStringLiteral("Pick a voice and a speed."), new QWidget, parent)
{
    setObjectName(QStringLiteral("voicesPage"));
}

} // namespace sayloft
