#include "forms/OnboardingView.h"

#include "AtSpiTestSession.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "defaults/FakeDefaults.h"
#include "forms/SetupStepRow.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "log/FakeLogger.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "workspace/FakeWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPushButton>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::AtSpiTestSession;

// The setup guide on a real accessibility bus: at-spi2-core's launcher on the private session bus
// this suite runs on, its flag starting off in the fresh home prepareTestEnvironment() gives.
class OnboardingSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString(); }

    OnboardingView::Services services()
    {
        return OnboardingView::Services { permission, capture, workspace, logger, keyNames, {} };
    }

    // Sets the launcher's flag from another connection, as the desktop's settings would.
    static void setFlagFromOutside(bool enabled)
    {
        auto outside = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("outside"));
        auto set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
        EXPECT_EQ(outside.call(set, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus(QStringLiteral("outside"));
    }

    AtSpiTestSession session;
    int asked = 0;
    // A bound far longer than any answer takes: on a busy machine the launcher can take longer than
    // the program's own bound, and a slow answer would read as "off" and open the settings.
    static constexpr int kPatientBoundMs = 20000;
    AtSpiAccessibilityPermission permission { [this] {
                                                 ++asked;
                                                 return true;
                                             },
        kPatientBoundMs };
    FakeDefaults defaults;
    ReadingSettings settings { defaults };
    FakeWindowCapture capture;
    FakeWorkspace workspace;
    FakeLogger logger;
    FakeGlobalHotkeys keyboard;
    KeyNames keyNames { keyboard };
};

TEST_F(OnboardingSessionTest, AllowTurnsTheFlagOnAndItsAnnouncementShowsAllowed)
{
    OnboardingView view(settings, services(), [] {});
    ASSERT_FALSE(permission.isEnabled());
    view.readFlags();
    EXPECT_FALSE(view.isAccessibilityAllowed());

    view.findChild<SetupStepRow*>(QStringLiteral("accessibilityStepRow"))
        ->findChild<QPushButton*>(QStringLiteral("allowButton"))
        ->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(workspace.programStarts().isEmpty()) << "turned on by the prompt: no settings to open";

    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return view.isAccessibilityAllowed(); }, 5000))
        << "the launcher's notice is announced and shown";
    EXPECT_EQ(view.findChild<SetupStepRow*>(QStringLiteral("accessibilityStepRow"))->stateText(), "On");
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("finishButton"))->text(), "Start listening");
}

TEST_F(OnboardingSessionTest, TheLastKnownFlagFollowsChangesMadeElsewhere)
{
    EXPECT_FALSE(permission.lastKnownEnabled()) << "nothing heard yet";
    permission.refresh();
    permission.refresh(); // a question is open: nothing more is sent
    setFlagFromOutside(true);
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return permission.lastKnownEnabled(); }, 5000));
    setFlagFromOutside(false);
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return !permission.lastKnownEnabled(); }, 5000))
        << "the launcher's change notice arrives without a question";
}

} // namespace
} // namespace sayloft
