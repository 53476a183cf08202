#include "shell/DBusMenuExporter.h"

#include "TrayHostClient.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// The exporter on the program's connection, read and clicked from a host's connection over the
// session bus of dbus-run-session, with a menu shaped like the tray's.
class DBusMenuExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fill();
        // The menu is filled anew whenever it is about to open, as the tray's is.
        QObject::connect(&m_menu, &QMenu::aboutToShow, [this] {
            ++m_opened;
            refill();
        });
        ASSERT_TRUE(m_exporter.publish("/MenuBar"));
    }

    // Empties the menu, submenus and all, and fills it again.
    void refill()
    {
        m_menu.clear();
        qDeleteAll(m_menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
        fill();
    }

    void fill()
    {
        QAction* dashboard = m_menu.addAction("Open Dashboard…");
        dashboard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        QObject::connect(dashboard, &QAction::triggered, [this] { m_clicked << "dashboard"; });
        m_menu.addSeparator();
        m_menu.addAction("Ready")->setEnabled(false);
        QAction* read = m_menu.addAction("Read Selection\tShift+Super+R");
        QObject::connect(read, &QAction::triggered, [this] { m_clicked << "read"; });
        QAction* pause = m_menu.addAction("Pause");
        pause->setEnabled(m_readingRuns);
        QObject::connect(pause, &QAction::triggered, [this] { m_clicked << "pause"; });
        m_menu.addAction("Tip: Tom && Jerry read snake_case");
        QMenu* pace = m_menu.addMenu("Pace: Normal");
        for (const char* name : { "Slow", "Normal" }) {
            QAction* preset = pace->addAction(name);
            preset->setCheckable(true);
            preset->setChecked(QString(name) == "Normal");
            QObject::connect(preset, &QAction::triggered, [this, name] { m_clicked << name; });
        }
        QAction* granted = m_menu.addAction("Accessibility: Granted");
        granted->setCheckable(true);
        granted->setChecked(true);
        granted->setEnabled(false);
    }

    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        return m_client.menuCall(m_program.baseService(), "/MenuBar", method, arguments);
    }
    std::pair<uint, DBusMenuLayoutItem> layout() { return m_client.layout(m_program.baseService(), "/MenuBar"); }
    QStringList rows() { return describeRows(layout().second); }
    int idOf(const QString& label) { return rowId(layout().second, label); }
    QDBusMessage click(int id) { return m_client.click(m_program.baseService(), "/MenuBar", id); }

    QDBusConnection m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "menu-host");
    QDBusConnection m_program = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "menu-program");
    TrayHostClient m_client { m_host };
    QMenu m_menu;
    DBusMenuExporter m_exporter { m_program, m_menu };
    bool m_readingRuns = false;
    int m_opened = 0;
    QStringList m_clicked;
};

TEST_F(DBusMenuExporterTest, TheHostReadsEveryRowWithItsStateAndSubmenu)
{
    EXPECT_EQ(rows(),
        QStringList({ "Open Dashboard… [Control+D]", "---", "Ready [off]", "Read Selection [Shift+Super+R]",
            "Pause [off]", "Tip: Tom & Jerry read snake__case", "Pace: Normal {Slow [ ] | Normal [x]}",
            "Accessibility: Granted [off] [x]" }));

    // One row's property, and the rows a host asks about at once.
    const int ready = idOf("Ready");
    const QDBusMessage enabled = call("GetProperty", { ready, QString("enabled") });
    EXPECT_EQ(enabled.arguments().value(0).value<QDBusVariant>().variant(), QVariant(false));
    const QDBusMessage group = call("GetGroupProperties", { QVariant::fromValue(QList<int> { ready }), QStringList() });
    const auto items = qdbus_cast<DBusMenuItemList>(group.arguments().value(0).value<QDBusArgument>());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, ready);
    EXPECT_EQ(items[0].properties.value("label").toString(), "Ready");
}

// A click in the host's copy runs the row, in a submenu too; a greyed-out row, a row that is gone
// and a row that never was run nothing, and the last two are errors the host can see.
TEST_F(DBusMenuExporterTest, AClickRunsOnlyARowThatIsThereAndEnabled)
{
    const int dashboard = idOf("Open Dashboard…");
    const int slow = idOf("Slow");
    const int pause = idOf("Pause");
    for (const int id : { dashboard, slow, pause }) {
        const QDBusMessage reply = click(id);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_clicked.size() >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicked, QStringList({ "dashboard", "Slow" }));

    // The menu filled anew: the old rows' ids lead nowhere, not to the rows now in their places.
    refill();
    m_clicked.clear();
    EXPECT_EQ(click(dashboard).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(click(987654).type(), QDBusMessage::ErrorMessage);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_clicked.isEmpty());
    EXPECT_EQ(click(idOf("Open Dashboard…")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_clicked.isEmpty(); }, 5000));
    EXPECT_EQ(m_clicked, QStringList { "dashboard" });
}

// The host keeps a copy: a changed row reaches it as changed properties, rows added or removed as
// a new revision of the layout, and the menu filled as it opens tells the host to read it again.
TEST_F(DBusMenuExporterTest, TheHostsCopyKeepsInStepWithTheMenu)
{
    const auto [firstRevision, first] = layout();
    QSignalSpy changed(&m_exporter, &DBusMenuExporter::ItemsPropertiesUpdated);
    QSignalSpy relaid(&m_exporter, &DBusMenuExporter::LayoutUpdated);

    const int pauseId = idOf("Pause");
    QAction* pause = m_menu.actions()[4];
    pause->setEnabled(true);
    pause->setText("Resume");
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(relaid.isEmpty());
    const auto updated = changed.takeFirst().first().value<DBusMenuItemList>();
    ASSERT_EQ(updated.size(), 1) << "two changes of one row, one notice";
    EXPECT_EQ(updated[0].id, pauseId);
    EXPECT_EQ(updated[0].properties.value("label").toString(), "Resume");
    EXPECT_EQ(updated[0].properties.value("enabled").toBool(), true);

    m_menu.addAction("Quit Sayloft");
    m_menu.removeAction(m_menu.actions()[2]);
    ASSERT_TRUE(relaid.wait(5000));
    EXPECT_EQ(relaid.size(), 1) << "one new layout for the changes of one turn";
    EXPECT_EQ(relaid.first().first().toUInt(), firstRevision + 1);
    EXPECT_EQ(m_exporter.revision(), firstRevision + 1);
    const QStringList now = rows();
    EXPECT_FALSE(now.contains("Ready [off]"));
    EXPECT_EQ(now.back(), "Quit Sayloft");

    // Opening: the menu is filled from the current state and the host is told to read it again.
    m_readingRuns = true;
    const QDBusMessage opened = call("AboutToShow", { 0 });
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    EXPECT_EQ(m_opened, 1);
    EXPECT_TRUE(opened.arguments().value(0).toBool());
    EXPECT_TRUE(rows().contains("Pause"));
    EXPECT_EQ(call("AboutToShow", { 424242 }).type(), QDBusMessage::ErrorMessage);

    // Filled anew at every opening, rows made where gone ones were keep their own labels and marks.
    const QStringList filled = rows();
    for (int opening = 0; opening < 5; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(call("AboutToShow", { 0 }).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(rows(), filled);
    }
}

} // namespace
} // namespace sayloft::test
