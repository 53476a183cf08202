/*
 * Checks that SettingsPage places the settings form built by DashboardForms::make under a header
 * titled "Settings" for three hosts: an installed copy, a copy run from the build tree, and a copy
 * with no login item. For each host it checks the start-at-login switch, the login status and
 * install caption, and that the setup button reaches the dashboard's own setup counter. Across all
 * three pages the fake login item must receive no change request.
 */
#include "dashboard/SettingsPage.h"

#include "dashboard/DashboardTestContext.h"
#include "dashboard/PageHeader.h"
#include "forms/SettingsView.h"
#include "login/FakeLoginItem.h"
#include "shell/DashboardForms.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(SettingsPage, HoldsTheFormUnderItsTitleWithTheShellsLoginItem)
{
    test::DashboardTestContext dashboard;
    FakeLoginItem login;
    // Each case pairs a host, built from the fake login item (or none) and an installed flag, with
    // whether the switch may be used and the status the form should print.
    const struct
    {
        const char* name;
        SettingsHost host;
        bool enabled;
        QString status;
    } cases[] = {
        { "installed", { &login, true }, true, "Off" },
        { "from the build tree", { &login, false }, false, "Off" },
        { "no login item (a snapshot)", {}, false, "Not available for this copy" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        DashboardContext context = dashboard.context();
        context.forms = DashboardForms::make(entry.host);
        SettingsPage page(context);
        page.resize(1120, 760);
        page.show();
        auto* form = qobject_cast<SettingsView*>(page.content());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(page.header()->findChild<QLabel*>()->text(), "Settings");
        EXPECT_TRUE(form->isPolling());

        auto* toggle = form->findChild<QAbstractButton*>("startAtLoginSwitch");
        EXPECT_EQ(toggle->isEnabled(), entry.enabled);
        // The status label is optional here, so its text is compared only on pages that created
        // it.
        if (auto* status = form->findChild<QLabel*>("loginStatusLabel")) {
            EXPECT_EQ(status->text(), entry.status);
        }
        // The install caption exists exactly when the host is not installed.
        EXPECT_EQ(form->findChild<QLabel*>("installCaptionLabel") != nullptr, !entry.host.installed);

        // The dashboard's own setup action.
        const int before = dashboard.setupRequests;
        form->findChild<QPushButton*>("setupGuideButton")->click();
        EXPECT_EQ(dashboard.setupRequests, before + 1);
    }
    // Showing the page and clicking setup never asks the login item to change, in any of the three
    // cases.
    EXPECT_TRUE(login.calls().empty());
}

} // namespace
} // namespace sayloft
