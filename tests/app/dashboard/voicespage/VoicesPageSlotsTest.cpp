#include "dashboard/voicespage/VoicesPageSlots.h"

#include "dashboard/DashboardTestContext.h"
#include "dashboard/voicespage/AppVoicesSection.h"
#include "dashboard/voicespage/VoicesPage.h"
#include "forms/account/ElevenLabsSection.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// The Voices page holds the account card after the relay voices and the per-application voices last.
TEST(VoicesPageSlots, TheVoicesPageHoldsTheCardAndThePerApplicationVoices)
{
    DashboardTestContext t;
    const DashboardContext context = t.context();
    VoicesPage page(context);
    auto* card = page.findChild<ElevenLabsSection*>();
    auto* perApp = page.findChild<AppVoicesSection*>();
    ASSERT_TRUE(card);
    ASSERT_TRUE(perApp);
    page.resize(1120 - 244, 760);
    page.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int cardTop = card->mapTo(&page, QPoint(0, 0)).y();
    const int perAppTop = perApp->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_LT(cardTop + card->height(), perAppTop + 1) << "the per-application voices come after the card";
    EXPECT_TRUE(card->keyEntry()->isVisibleTo(&page)) << "no key stored: the key entry shows";
}

} // namespace
} // namespace sayloft::test
