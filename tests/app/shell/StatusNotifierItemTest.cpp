#include "shell/StatusNotifierItem.h"

#include "StatusNotifierWatcherStub.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// The item as a tray host sees it on the session bus (the suite runs under dbus-run-session): the
// watcher hears of it, its pictures are big-endian ARGB, and the host's request for the menu comes
// through with the place it asked for.
class StatusNotifierItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isConnected()) << "the suite runs under dbus-run-session";
        ASSERT_TRUE(m_bus.registerObject("/StatusNotifierWatcher", &m_watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_bus.registerService("org.kde.StatusNotifierWatcher"));
    }
    void TearDown() override
    {
        m_bus.unregisterService("org.kde.StatusNotifierWatcher");
        m_bus.unregisterObject("/StatusNotifierWatcher");
    }

    // A property of the item, read over the bus from another connection, as a host does.
    QVariant property(const QString& service, const QString& name)
    {
        auto get
            = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << name;
        // The item answers from this thread's event loop: wait with it running.
        QDBusPendingCall pending = m_host.asyncCall(get, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) {
            return {};
        }
        const QDBusMessage reply = pending.reply();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    QDBusConnection m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "host");
    // The program's own connection, as in its process.
    QDBusConnection m_program = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "program");
    StatusNotifierWatcherStub m_watcher;
};

TEST_F(StatusNotifierItemTest, TheHostHearsOfTheItemAndReadsItsIconTooltipAndMenuRequests)
{
    StatusNotifierItem item(m_program);
    QPixmap red(8, 8);
    red.fill(QColor(255, 0, 0));
    item.setIcon(QIcon(red));
    item.setToolTip("Sayloft — Ready");
    std::optional<bool> taken;
    item.onRegistered = [&](bool ok) { taken = ok; };
    std::optional<QPoint> menuAt;
    item.onMenu = [&](int x, int y) { menuAt = QPoint(x, y); };

    QSignalSpy registered(&m_watcher, &StatusNotifierWatcherStub::registered);
    ASSERT_TRUE(item.registerWithHost());
    ASSERT_TRUE(registered.wait(5000));
    EXPECT_EQ(registered.first().first().toString(), item.serviceName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.has_value(); }, 5000));
    EXPECT_TRUE(*taken);

    EXPECT_EQ(property(item.serviceName(), "Status").toString(), "Active");
    EXPECT_EQ(property(item.serviceName(), "ItemIsMenu").toBool(), true);
    const QDBusArgument pictures = property(item.serviceName(), "IconPixmap").value<QDBusArgument>();
    SniPixmaps all;
    pictures >> all;
    ASSERT_FALSE(all.empty());
    for (const auto& picture : all) {
        SCOPED_TRACE(picture.width);
        ASSERT_EQ(picture.argb.size(), picture.width * picture.height * 4);
        // Opaque red, alpha first, whatever the machine's byte order.
        EXPECT_EQ(picture.argb.left(4), QByteArray::fromHex("ffff0000"));
    }
    const SniToolTip tip = qdbus_cast<SniToolTip>(property(item.serviceName(), "ToolTip").value<QDBusArgument>());
    EXPECT_EQ(tip.title, "Sayloft — Ready");

    for (const char* method : { "ContextMenu", "Activate" }) {
        SCOPED_TRACE(method);
        menuAt.reset();
        auto ask = QDBusMessage::createMethodCall(
            item.serviceName(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
        ask << 120 << 34;
        QDBusPendingCall pending = m_host.asyncCall(ask, 5000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuAt.has_value(); }, 5000));
        EXPECT_EQ(*menuAt, QPoint(120, 34));
    }
}

// A watcher that turns the item away is told apart from one that takes it.
TEST_F(StatusNotifierItemTest, AWatcherThatIsGoneIsReportedAsNotTaking)
{
    TearDown();
    StatusNotifierItem item(m_program);
    std::optional<bool> taken;
    item.onRegistered = [&](bool ok) { taken = ok; };
    ASSERT_TRUE(item.registerWithHost());
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.has_value(); }, 5000));
    EXPECT_FALSE(*taken);
}

} // namespace
} // namespace sayloft::test
