#include "dashboard/voicespage/VoicesPageSlots.h"

#include "dashboard/DashboardContext.h"
#include "dashboard/voicespage/AppVoicesSection.h"

namespace sayloft {

QWidget* VoicesPageSlots::makeElevenLabsSection(const DashboardContext& context, QWidget* parent)
{
    return context.forms.account ? context.forms.account(context, parent) : nullptr;
}

QWidget* VoicesPageSlots::makeAppVoicesSection(const DashboardContext& context, QWidget* parent)
{
    return new AppVoicesSection(context, parent);
}

} // namespace sayloft
