/*
 * Makers for the Voices page's sections, each building its section from the dashboard context and
 * giving it to `parent`.
 */
#include "dashboard/VoicesPageSlots.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/AppVoicesSection.h"
#include "dashboard/DashboardContext.h"
#include "forms/ElevenLabsSection.h"

namespace sayloft {

QWidget* VoicesPageSlots::makeElevenLabsSection(const DashboardContext& context, QWidget* parent)
{
    // The section gets the coordinator, the settings, the logger from the coordinator's ports, and
    // the desktop settings.
    return new ElevenLabsSection(
        context.coordinator, context.settings, context.coordinator.ports().logger, context.desktop, parent);
}

QWidget* VoicesPageSlots::makeAppVoicesSection(const DashboardContext& context, QWidget* parent)
{
    return new AppVoicesSection(context, parent);
}

} // namespace sayloft
