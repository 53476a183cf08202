#include "shell/ShellHarness.h"

#include "StatusNotifierWatcherStub.h"
#include "TrayHostClient.h"
#include "settings/ReadingSettings.h"
#include "shell/MenuBarController.h"
#include "shell/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// The names this process holds on the bus for tray items: ours and any Qt made of its own.
QStringList trayItemNames()
{
    const auto* daemon = QDBusConnection::sessionBus().interface();
    const QString prefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    return daemon->registeredServiceNames().value().filter(
        QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

// The tray as the whole program makes it, on the session bus of dbus-run-session: one icon
// whatever the order of the panel's watcher and the program, the menu a host draws read and
// clicked over D-Bus, and the XEmbed icon back when the watcher leaves.
class MenuBarControllerTrayTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        shell.h.synthesizer.setVoices({ defaultVoice("gmw/en-US", "English (America)") }, "gmw/en-US");
    }
    void TearDown() override
    {
        shell.delegate.reset();
        stopPanel();
    }

    // The panel's watcher, with a host, in a process of its own (a connection of its own here).
    void startPanel()
    {
        m_watcher = std::make_unique<StatusNotifierWatcherStub>(true);
        m_registered = std::make_unique<QSignalSpy>(m_watcher.get(), &StatusNotifierWatcherStub::registered);
        ASSERT_TRUE(m_watcher->serveOn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel")));
    }
    void stopPanel()
    {
        QDBusConnection::disconnectFromBus("panel");
        m_registered.reset();
        m_watcher.reset();
    }

    ShellHarness shell;
    std::unique_ptr<StatusNotifierWatcherStub> m_watcher;
    std::unique_ptr<QSignalSpy> m_registered;
    QDBusConnection m_hostBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host");
    TrayHostClient m_host { m_hostBus };
};

TEST_P(MenuBarControllerTrayTest, OneIconWithAWorkingMenuWhateverStartsFirst)
{
    const bool watcherFirst = GetParam();
    if (watcherFirst) {
        startPanel();
    }
    shell.launch();
    MenuBarController& menuBar = *shell.delegate->menuBar();
    ASSERT_NE(menuBar.item(), nullptr);
    const QString item = menuBar.item()->serviceName();
    QSignalSpy visibility(&menuBar, &MenuBarController::trayShownChanged);
    if (watcherFirst) {
        EXPECT_EQ(menuBar.xembedIcon(), nullptr) << "no XEmbed icon beside a watcher";
    } else {
        ASSERT_NE(menuBar.xembedIcon(), nullptr);
        EXPECT_TRUE(menuBar.xembedIcon()->isVisible());
        EXPECT_FALSE(menuBar.isTrayShown()) << "this X server runs no XEmbed tray";
        startPanel();
    }
    ASSERT_TRUE(m_registered->wait(10000));
    EXPECT_EQ(m_registered->first().first().toString(), item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menuBar.xembedIcon() || !menuBar.xembedIcon()->isVisible(); }, 5000));
    EXPECT_EQ(trayItemNames(), QStringList { item }) << "Qt's own item never joins ours";
    // A host draws the icon: the words may name the tray.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuBar.isTrayShown(); }, 5000)) << "the panel's host shows it";
    ASSERT_EQ(visibility.size(), 1);
    EXPECT_EQ(visibility.first().first().toBool(), true);

    // The menu as the host draws it, and a row of a submenu chosen there.
    const QString path = m_host.itemProperty(item, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(m_host.menuCall(item, path, "AboutToShow", { 0 }).type(), QDBusMessage::ReplyMessage);
    const DBusMenuLayoutItem root = m_host.layout(item, path).second;
    const QStringList rows = describeRows(root);
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.mid(0, 5),
        QStringList({ "Open Dashboard…", "---", "Ready [off]", "---",
            "Read Selection, or Text at Pointer in 2 s [Shift+Super+R]" }));
    EXPECT_TRUE(rows.contains("Pause [off]"));
    EXPECT_TRUE(rows.contains("Accessibility: On [off] [x]"));
    EXPECT_TRUE(rows.contains("Start at Login [off] [ ]"));
    EXPECT_EQ(rows.back().toStdString(), "Quit Sayloft");
    ASSERT_EQ(m_host.click(item, path, rowId(root, "Fast")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate->settings()->pace() == PacePreset::Fast; }, 5000));
    // The change reaches the host's copy without another opening.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return describeRows(m_host.layout(item, path).second).filter("Pace: Fast").size() == 1; }, 5000));

    // While the host shows the menu it does not change under the pointer; once closed it does.
    const auto event = [&](const char* what) {
        return m_host.menuCall(item, path, "Event", { 0, QString(what), QVariant::fromValue(QDBusVariant(0)), 0u });
    };
    ASSERT_EQ(event("opened").type(), QDBusMessage::ReplyMessage);
    shell.delegate->settings()->setPace(PacePreset::Slow);
    QCoreApplication::processEvents();
    EXPECT_EQ(describeRows(m_host.layout(item, path).second).filter("Pace: ").value(0).toStdString(),
        "Pace: Fast {Slow [ ] | Normal [ ] | Fast [x] | Faster [ ] | Very Fast [ ] | Maximum [ ] | --- | Changes apply "
        "from the next sentence [off]}");
    ASSERT_EQ(event("closed").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return describeRows(m_host.layout(item, path).second).filter("Pace: Slow").size() == 1; }, 5000))
        << describeRows(m_host.layout(item, path).second).join("\n").toStdString();

    // The panel goes: the XEmbed icon takes over.
    stopPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuBar.xembedIcon() && menuBar.xembedIcon()->isVisible(); }, 10000));
    EXPECT_EQ(trayItemNames(), QStringList { item });
    EXPECT_FALSE(menuBar.isTrayShown());
    EXPECT_EQ(visibility.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(WatcherFirstOrLater, MenuBarControllerTrayTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WatcherFirst" : "ProgramFirst"; });

} // namespace
} // namespace sayloft::test
