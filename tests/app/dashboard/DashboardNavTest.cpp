/*
 * Tests the dashboard's page names and navigation: each page's name maps back to that page only
 * when spelled exactly, and a new navigator starts on Home, emitting pageChanged only when setPage
 * moves it to a different page.
 */
#include "dashboard/DashboardNav.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(DashboardNav, NamesThePagesAndFindsThemOnlyByTheExactName)
{
    QStringList names;
    for (auto page : DashboardNav::kAllPages) {
        names << DashboardNav::name(page);
        EXPECT_EQ(DashboardNav::pageFromName(DashboardNav::name(page)), page);
    }
    EXPECT_EQ(names, QStringList({ "Home", "Queue", "Voices", "Pronunciation", "Settings" }));
    for (const char* wrong : { "home", "Settings ", "", "Dashboard" }) {
        EXPECT_EQ(DashboardNav::pageFromName(wrong), std::nullopt) << wrong;
    }
}

TEST(DashboardNav, StartsHomeAndAnnouncesOnlyChanges)
{
    DashboardNav nav;
    QSignalSpy changes(&nav, &DashboardNav::pageChanged);
    EXPECT_EQ(nav.page(), DashboardNav::Page::Home);
    nav.setPage(DashboardNav::Page::Queue);
    // Setting the page already shown emits nothing, so these two calls give a single signal.
    nav.setPage(DashboardNav::Page::Queue);
    EXPECT_EQ(nav.page(), DashboardNav::Page::Queue);
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace sayloft
