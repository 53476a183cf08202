#include "ChildProcess.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace sayloft::test {

// The tray watcher a desktop panel runs, reduced to what makes Qt export its tray icon over D-Bus:
// it says a host is there and records the items that register.
class StatusNotifierWatcherStub : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // An item names its bus name or only its path; the sender is the bus name then.
        const QString name = service.startsWith('/') ? message().service() : service;
        m_items << name;
        emit registered(name);
    }
    void RegisterStatusNotifierHost(const QString&) { }

signals:
    void registered(const QString& service);
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

namespace {

std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// This process's environment for the program: its own runtime folder, and no Qt platform, so that
// it chooses X11 as on a desktop.
std::vector<std::string> programEnvironment(const QString& runtimeFolder, bool withDisplay)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("XDG_RUNTIME_DIR=")
            || (!withDisplay && text.starts_with("DISPLAY="))) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder.toStdString());
    return environment;
}

// One node of a dbusmenu layout: its id, label and type, and its children.
struct MenuNode
{
    int id = 0;
    QString label;
    QString type;
    std::vector<MenuNode> children;
};

MenuNode readNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    QVariantMap properties;
    argument >> node.id >> properties;
    node.label = properties.value("label").toString();
    node.type = properties.value("type").toString();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

class ShellRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_runtime = m_folder.filePath("run");
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(m_bus.isConnected()) << "the suite runs under dbus-run-session";
    }

    std::unique_ptr<ChildProcess> start(const std::string& logName, bool withDisplay = true)
    {
        ChildProcess::Options options;
        options.environment = programEnvironment(m_runtime, withDisplay);
        options.logFile = m_folder.filePath(QString::fromStdString(logName)).toStdString();
        return std::make_unique<ChildProcess>(SAYLOFT_EXECUTABLE, options);
    }

    // The value of a tray item's property.
    QVariant itemProperty(const QString& service, const QString& name)
    {
        QDBusMessage get
            = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << "org.kde.StatusNotifierItem" << name;
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QTemporaryDir m_folder;
    QString m_runtime;
    QDBusConnection m_bus { QString() };
};

TEST_F(ShellRun, WithoutADisplayItSaysSoInOneLineAndFails)
{
    auto program = start("no-display.log", false);
    ASSERT_TRUE(program->waitForFinished(20000));
    program->stop();
    EXPECT_EQ(program->exitStatus(), 1);
    const std::string log = contentsOf(program->logFile());
    EXPECT_TRUE(log.starts_with("sayloft: no X11 display")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// The program on a desktop with a tray host: its item, tooltip and menu over D-Bus, a second launch
// handing over to it, and "Quit Sayloft" ending it with status 0.
TEST_F(ShellRun, ShowsTheTrayHandsASecondLaunchOverAndQuitsFromTheMenu)
{
    StatusNotifierWatcherStub watcher;
    ASSERT_TRUE(m_bus.registerObject("/StatusNotifierWatcher", &watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(m_bus.registerService("org.kde.StatusNotifierWatcher"));
    QSignalSpy registered(&watcher, &StatusNotifierWatcherStub::registered);

    auto program = start("first.log");
    ASSERT_EQ(program->error(), "");
    ASSERT_TRUE(registered.wait(60000)) << contentsOf(program->logFile());
    const QString item = registered.first().first().toString();

    // The tooltip: (icon name, icon pixmaps, title, text).
    QDeadlineTimer started(20000);
    QString title;
    while (!started.hasExpired()) {
        const QDBusArgument tip = itemProperty(item, "ToolTip").value<QDBusArgument>();
        QString icon, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        while (!tip.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            tip.beginStructure();
            tip >> width >> height >> pixels;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        if (!title.isEmpty()) {
            break;
        }
        QSignalSpy(&watcher, &StatusNotifierWatcherStub::registered).wait(100);
    }
    EXPECT_EQ(title, "Sayloft — Ready");
    EXPECT_NE(contentsOf(program->logFile()).find("launched: installed=false accessibility="), std::string::npos)
        << contentsOf(program->logFile());

    const QString menuPath = itemProperty(item, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    QDBusMessage layoutCall = QDBusMessage::createMethodCall(item, menuPath, "com.canonical.dbusmenu", "GetLayout");
    layoutCall << 0 << -1 << QStringList();
    const QDBusMessage layout = m_bus.call(layoutCall, QDBus::Block, 5000);
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    const MenuNode root = readNode(layout.arguments().value(1).value<QDBusArgument>());
    ASSERT_GE(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].label, "Open Dashboard…");
    EXPECT_EQ(root.children[1].type, "separator");
    EXPECT_EQ(root.children[2].label, "Ready");
    const MenuNode& quit = root.children.back();
    EXPECT_EQ(quit.label, "Quit Sayloft");

    // A second launch asks the first for its window and ends.
    auto second = start("second.log");
    ASSERT_TRUE(second->waitForFinished(20000)) << contentsOf(second->logFile());
    second->stop();
    EXPECT_EQ(second->exitStatus(), 0) << contentsOf(second->logFile());
    bool mapped = false;
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !mapped;) {
        QSignalSpy(&watcher, &StatusNotifierWatcherStub::registered).wait(100);
        QProcess search;
        search.start("xdotool", { "search", "--onlyvisible", "--name", "^Sayloft$" });
        search.waitForFinished(5000);
        mapped = !search.readAllStandardOutput().trimmed().isEmpty();
    }
    EXPECT_TRUE(mapped) << "the running copy shows its \"Sayloft\" window";

    QDBusMessage click = QDBusMessage::createMethodCall(item, menuPath, "com.canonical.dbusmenu", "Event");
    click << quit.id << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
    m_bus.call(click, QDBus::Block, 5000);
    ASSERT_TRUE(program->waitForFinished(20000)) << contentsOf(program->logFile());
    program->stop();
    EXPECT_EQ(program->exitStatus(), 0) << contentsOf(program->logFile());
}

} // namespace
} // namespace sayloft::test

#include "ShellRunTest.moc"
