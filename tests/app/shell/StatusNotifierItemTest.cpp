#include "shell/StatusNotifierItem.h"

#include "StatusNotifierWatcherStub.h"
#include "TrayHostClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace sayloft::test {
namespace {

// The item as a tray host sees it on the session bus (the suite runs under dbus-run-session): the
// watcher hears of it in whatever order watcher, host and program start, its pictures are
// big-endian ARGB, and the host's clicks come through with the place it asked for.
class StatusNotifierItemTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_item.reset();
        while (!m_watchers.empty()) {
            stopWatcher();
        }
    }

    // A watcher in a process of its own (a connection of its own here), as a panel starts one.
    StatusNotifierWatcherStub& startWatcher(bool hostRegistered)
    {
        const QString name = QStringLiteral("watcher-%1").arg(++m_watcherCount);
        auto watcher = std::make_unique<StatusNotifierWatcherStub>(hostRegistered);
        EXPECT_TRUE(watcher->serveOn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)));
        m_watchers.push_back({ name, std::move(watcher) });
        return *m_watchers.back().second;
    }
    // The last watcher's process ends: the bus lets its name go.
    void stopWatcher()
    {
        QDBusConnection::disconnectFromBus(m_watchers.back().first);
        m_watchers.pop_back();
    }

    StatusNotifierItem& makeItem()
    {
        m_item = std::make_unique<StatusNotifierItem>(m_program, m_menu);
        m_item->onRegistered = [this](const SniRegistration& r) { m_outcomes.push_back(r); };
        m_item->onWatcherChanged = [this](bool present) { m_watcherChanges.push_back(present); };
        return *m_item;
    }

    bool waitForOutcomes(std::size_t count)
    {
        return QTest::qWaitFor([&] { return m_outcomes.size() >= count; }, 10000);
    }

    // A property of the item, read over the bus from another connection, as a host does.
    QVariant property(const QString& name)
    {
        auto get = QDBusMessage::createMethodCall(
            m_item->serviceName(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << name;
        // The item answers from this thread's event loop: wait with it running.
        QDBusPendingCall pending = m_host.asyncCall(get, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) {
            return {};
        }
        const QDBusMessage reply = pending.reply();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QDBusConnection m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "host");
    // The program's own connection, as in its process.
    QDBusConnection m_program = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "program");
    QMenu m_menu;
    std::vector<std::pair<QString, std::unique_ptr<StatusNotifierWatcherStub>>> m_watchers;
    int m_watcherCount = 0;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::vector<SniRegistration> m_outcomes;
    std::vector<bool> m_watcherChanges;
};

TEST_F(StatusNotifierItemTest, TheHostReadsTheIconTooltipAndMenuAndEveryClickOpensTheMenu)
{
    startWatcher(true);
    StatusNotifierItem& item = makeItem();
    QPixmap red(8, 8);
    red.fill(QColor(255, 0, 0));
    item.setIcon(QIcon(red));
    item.setToolTip("Sayloft — Ready");
    std::optional<QPoint> menuAt;
    item.onMenu = [&](int x, int y) { menuAt = QPoint(x, y); };
    ASSERT_TRUE(item.start());
    ASSERT_TRUE(waitForOutcomes(1));

    EXPECT_EQ(property("Status").toString(), "Active");
    EXPECT_EQ(property("ItemIsMenu").toBool(), true);
    EXPECT_EQ(property("Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    const QDBusArgument pictures = property("IconPixmap").value<QDBusArgument>();
    SniPixmaps all;
    pictures >> all;
    ASSERT_FALSE(all.empty());
    for (const auto& picture : all) {
        SCOPED_TRACE(picture.width);
        ASSERT_EQ(picture.argb.size(), picture.width * picture.height * 4);
        // Opaque red, alpha first, whatever the machine's byte order.
        EXPECT_EQ(picture.argb.left(4), QByteArray::fromHex("ffff0000"));
    }
    const SniToolTip tip = qdbus_cast<SniToolTip>(property("ToolTip").value<QDBusArgument>());
    EXPECT_EQ(tip.title, "Sayloft — Ready");

    // Hosts differ in what a click sends; each is answered and opens the menu where asked.
    for (const char* method : { "ContextMenu", "Activate", "SecondaryActivate" }) {
        SCOPED_TRACE(method);
        menuAt.reset();
        auto ask = QDBusMessage::createMethodCall(
            item.serviceName(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
        ask << 120 << 34;
        QDBusPendingCall pending = m_host.asyncCall(ask, 5000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuAt.has_value() && pending.isFinished(); }, 5000));
        EXPECT_EQ(*menuAt, QPoint(120, 34));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    }
}

// Watcher and tray host in every order around the program: the watcher that is there at the start,
// or the one that comes later, gets the item; a host that registers later gets it offered again.
TEST_F(StatusNotifierItemTest, TheItemReachesTheWatcherAndTheHostInEveryOrder)
{
    const struct
    {
        const char* name;
        bool watcherFirst;
        bool hostFirst;
    } cases[] = {
        { "watcher and host before the program", true, true },
        { "watcher before, host after the program", true, false },
        { "watcher and host after the program", false, true },
        { "watcher after the program, host after it", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_outcomes.clear();
        m_watcherChanges.clear();
        StatusNotifierWatcherStub* watcher = c.watcherFirst ? &startWatcher(c.hostFirst) : nullptr;
        StatusNotifierItem& item = makeItem();
        ASSERT_TRUE(item.start());
        EXPECT_EQ(item.isWatcherPresent(), c.watcherFirst);
        if (!watcher) {
            // Nothing to ask yet; the watcher's arrival is the signal.
            EXPECT_TRUE(m_outcomes.empty());
            watcher = &startWatcher(c.hostFirst);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_watcherChanges.empty(); }, 10000));
            EXPECT_EQ(m_watcherChanges, std::vector<bool> { true });
            EXPECT_TRUE(item.isWatcherPresent());
        }
        ASSERT_TRUE(waitForOutcomes(1));
        EXPECT_TRUE(m_outcomes[0].taken);
        EXPECT_EQ(m_outcomes[0].hostRegistered, c.hostFirst);
        EXPECT_EQ(m_outcomes[0].watcherClaimsHost, c.hostFirst);
        EXPECT_EQ(item.watcherClaimsHost(), c.hostFirst);
        EXPECT_EQ(watcher->items(), QStringList { item.serviceName() });

        if (!c.hostFirst) {
            watcher->hostArrives();
            ASSERT_TRUE(waitForOutcomes(2));
            EXPECT_TRUE(m_outcomes[1].taken);
            EXPECT_TRUE(m_outcomes[1].hostRegistered);
            EXPECT_EQ(watcher->items(), QStringList({ item.serviceName(), item.serviceName() }));
        }
        TearDown();
    }
}

// A panel restarted: its new watcher knows nothing of the old one's items, so the item registers
// again with it, and the program hears that the watcher went and came.
TEST_F(StatusNotifierItemTest, AWatcherThatStartsAgainGetsTheItemAgain)
{
    startWatcher(true);
    StatusNotifierItem& item = makeItem();
    ASSERT_TRUE(item.start());
    ASSERT_TRUE(waitForOutcomes(1));

    EXPECT_EQ(item.watcherClaimsHost(), true);
    stopWatcher();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_watcherChanges.empty(); }, 10000));
    EXPECT_FALSE(item.isWatcherPresent());
    EXPECT_EQ(item.watcherClaimsHost(), std::nullopt) << "a watcher that went says nothing";
    StatusNotifierWatcherStub& next = startWatcher(true);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_TRUE(m_outcomes[1].taken);
    EXPECT_EQ(next.items(), QStringList { item.serviceName() });
    EXPECT_EQ(m_watcherChanges, (std::vector<bool> { false, true }));
}

// A watcher that turns the first request away (still starting, or busy): the program is told why
// and when it asks again, and then asks again on its own.
TEST_F(StatusNotifierItemTest, AWatcherThatRefusesIsAskedAgainAfterAPause)
{
    StatusNotifierWatcherStub& watcher = startWatcher(true);
    watcher.rejectNext(2);
    StatusNotifierItem& item = makeItem();
    ASSERT_TRUE(item.start());
    ASSERT_TRUE(waitForOutcomes(3));
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(m_outcomes[i].taken);
        EXPECT_EQ(m_outcomes[i].error, "the watcher is not ready");
        EXPECT_EQ(m_outcomes[i].retryInMs, StatusNotifierItem::kRetryDelaysMs[i]);
        EXPECT_EQ(m_outcomes[i].watcherClaimsHost, std::nullopt) << "not asked before it took the item";
    }
    EXPECT_TRUE(m_outcomes[2].taken);
    EXPECT_EQ(watcher.rejected(), 2);
    EXPECT_EQ(watcher.items(), QStringList { item.serviceName() });
}

// KDE's watcher, run by KDE's desktop daemon outside Plasma too, says a host is registered with no
// panel to draw items: the item counts as shown only while Plasma's host keeps its name on the bus,
// so that an XEmbed tray beside it gets the icon meanwhile.
TEST_F(StatusNotifierItemTest, KdesWatcherHasAHostOnlyWhilePlasmasHostIsOnTheBus)
{
    StatusNotifierWatcherStub& watcher = startWatcher(true);
    ASSERT_TRUE(QDBusConnection(m_watchers.back().first).registerService("org.kde.kded5"));
    StatusNotifierItem& item = makeItem();
    ASSERT_TRUE(item.start());
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_TRUE(m_outcomes[0].taken);
    EXPECT_FALSE(m_outcomes[0].hostRegistered);
    // What the watcher said is kept apart: Qt takes it at its word.
    EXPECT_EQ(m_outcomes[0].watcherClaimsHost, true);
    EXPECT_EQ(item.watcherClaimsHost(), true);

    QDBusConnection panel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "plasma-panel");
    ASSERT_TRUE(panel.registerService("org.kde.StatusNotifierHost-4242"));
    watcher.hostArrives();
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_TRUE(m_outcomes[1].hostRegistered);

    // The panel quits; the watcher still says a host is there.
    ASSERT_TRUE(panel.unregisterService("org.kde.StatusNotifierHost-4242"));
    emit watcher.StatusNotifierHostUnregistered();
    ASSERT_TRUE(waitForOutcomes(3));
    EXPECT_TRUE(watcher.isHostRegistered());
    EXPECT_FALSE(m_outcomes[2].hostRegistered);
    EXPECT_EQ(watcher.items().size(), 3);
}

} // namespace
} // namespace sayloft::test
