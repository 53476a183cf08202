#include "AtSpiTestSession.h"
#include "ChildProcess.h"
#include "PulseAudioServer.h"
#include "StatusNotifierWatcherStub.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "capture/X11WindowCapture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <variant>

#include <signal.h>

extern char** environ;

namespace sayloft::test {

namespace {

// This process's environment for the program: its own runtime folder, and no Qt platform, so that
// it chooses X11 as on a desktop. With a profile folder, its home and XDG folders are in there.
std::vector<std::string> programEnvironment(const QString& runtimeFolder, bool withDisplay, const QString& profile)
{
    const std::vector<std::pair<std::string, QString>> profileFolders { { "HOME", "" },
        { "XDG_CONFIG_HOME", "/.config" }, { "XDG_DATA_HOME", "/.local/share" }, { "XDG_CACHE_HOME", "/.cache" } };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = !profile.isEmpty() && std::ranges::any_of(profileFolders, [&](const auto& folder) {
            return text.starts_with(folder.first + "=");
        });
        if (replaced || text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("XDG_RUNTIME_DIR=")
            || (!withDisplay && text.starts_with("DISPLAY="))) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder.toStdString());
    if (!profile.isEmpty()) {
        for (const auto& [name, below] : profileFolders) {
            QDir().mkpath(profile + below);
            environment.push_back(name + "=" + (profile + below).toStdString());
        }
    }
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

// The light appearance's paper and the sidebar's ink, which is the same in both appearances.
constexpr const char* kPaper = "#F7F4EF";
constexpr const char* kSidebarInk = "#121826";

// Runs xdotool and returns what it printed, one entry a line; nothing when it failed (a search
// that finds nothing fails too).
std::optional<QStringList> xdotool(const QStringList& arguments)
{
    QProcess run;
    run.start("xdotool", arguments);
    if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The program's windows on screen whose title matches `title` (a regular expression).
QStringList shownWindows(const ChildProcess& program, const QString& title)
{
    return xdotool({ "search", "--all", "--onlyvisible", "--pid", QString::number(program.pid()), "--name", title })
        .value_or(QStringList());
}

// Waits (bounded) until exactly one such window is on screen; its id, else empty.
QString waitForShown(const ChildProcess& program, const QString& title)
{
    QStringList found;
    const bool shown = QTest::qWaitFor([&] { return (found = shownWindows(program, title)).size() == 1; }, 20000);
    return shown ? found.front() : QString();
}

bool waitForGone(const ChildProcess& program, const QString& title)
{
    return QTest::qWaitFor([&] { return shownWindows(program, title).isEmpty(); }, 20000);
}

// Gives the window the keyboard (there is no window manager to do it) and types `keys` into it.
bool typeInto(const QString& window, const QStringList& keys)
{
    xdotool({ "windowfocus", window });
    if (!QTest::qWaitFor([&] { return xdotool({ "getwindowfocus" }) == QStringList { window }; }, 20000)) {
        return false;
    }
    return xdotool(QStringList { "key", "--clearmodifiers" } + keys).has_value();
}

// The window's pixels as the X server has them.
QImage pictureOf(WindowCapture& capture, const QString& window)
{
    const auto frame = capture.windowFrame(window.toUInt());
    if (!std::holds_alternative<ScreenRect>(frame)) {
        return {};
    }
    const ScreenRect rect = std::get<ScreenRect>(frame);
    const auto image = capture.captureWindow(window.toUInt(), rect, int(rect.width()), int(rect.height()));
    if (!std::holds_alternative<RgbaImage>(image)) {
        return {};
    }
    const RgbaImage& pixels = std::get<RgbaImage>(image);
    return QImage(
        pixels.bytes.data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBA8888_Premultiplied)
        .copy();
}

void saveForPeople(const QImage& picture, const QString& name)
{
    QDir().mkpath(SAYLOFT_SCREENSHOTS_DIR);
    picture.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/") + name + ".png");
}

// Turns the session's accessibility support on or off, as the desktop's settings do.
bool setAccessibility(bool on)
{
    QDBusMessage set
        = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    set << QString("org.a11y.Status") << QString("IsEnabled") << QVariant::fromValue(QDBusVariant(QVariant(on)));
    return QDBusConnection::sessionBus().call(set, QDBus::BlockWithGui, 20000).type() == QDBusMessage::ReplyMessage;
}

int linesWith(const ChildProcess& program, const std::string& text);

// Whether the process runs (a zombie no longer does).
bool isRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line[state] != 'Z';
}

// The copy of the program that a copy which ended started in its place: found by its executable,
// and stopped (by its process id) when the test ends, since it runs outside the test's process group.
class HandedOverCopy
{
public:
    HandedOverCopy() = default;
    HandedOverCopy(const HandedOverCopy&) = delete;
    HandedOverCopy& operator=(const HandedOverCopy&) = delete;
    ~HandedOverCopy() { stop(); }

    // Waits (bounded) for a running copy other than `previous` in the runtime folder `runtime`
    // (suites running side by side start copies of the same program in folders of their own);
    // whether one came.
    bool find(pid_t previous, const QString& runtime)
    {
        const QString executable = QFileInfo(SAYLOFT_EXECUTABLE).canonicalFilePath();
        const QByteArray ownRuntime = "XDG_RUNTIME_DIR=" + runtime.toLocal8Bit();
        return QTest::qWaitFor(
            [&] {
                for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    bool number = false;
                    const pid_t pid = entry.toInt(&number);
                    if (number && pid != previous && isRunning(pid)
                        && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == executable
                        && environmentOf(pid).contains(ownRuntime)) {
                        m_pid = pid;
                        return true;
                    }
                }
                return false;
            },
            20000);
    }
    pid_t pid() const { return m_pid; }
    void stop()
    {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        if (!QTest::qWaitFor([this] { return !isRunning(m_pid); }, 10000)) {
            ::kill(m_pid, SIGKILL);
        }
        m_pid = -1;
    }

private:
    static QList<QByteArray> environmentOf(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QList<QByteArray>();
    }

    pid_t m_pid = -1;
};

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

    // `profile`: a folder for the program's home and settings, kept across launches; empty: this
    // process's.
    std::unique_ptr<ChildProcess> start(const std::string& logName, bool withDisplay = true,
        const QString& profile = {}, const std::vector<std::string>& moreEnvironment = {},
        const std::vector<std::string>& moreArguments = {})
    {
        ChildProcess::Options options;
        options.environment = programEnvironment(m_runtime, withDisplay, profile);
        options.environment->insert(options.environment->end(), moreEnvironment.begin(), moreEnvironment.end());
        options.logFile = m_folder.filePath(QString::fromStdString(logName)).toStdString();
        // The checks read the program's notices, which the terminal shows only on request.
        options.arguments = { "--verbose" };
        options.arguments.insert(options.arguments.end(), moreArguments.begin(), moreArguments.end());
        return std::make_unique<ChildProcess>(SAYLOFT_EXECUTABLE, options);
    }

    // Waits for `program` to end while this process's tray watcher answers: a program that makes a
    // tray icon asks the watcher and waits, and would wait on a test that stopped its event loop.
    static bool ends(const ChildProcess& program, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return !program.isRunning(); }, timeoutMs);
    }

    // Runs the program with `arguments` (and no display) to its end; its exit status and output.
    std::pair<std::optional<int>, std::string> runToEnd(const std::vector<std::string>& arguments,
        const std::string& logName, const QString& profile = {}, const char* executable = SAYLOFT_EXECUTABLE)
    {
        ChildProcess::Options options;
        options.environment = programEnvironment(m_runtime, false, profile);
        options.arguments = arguments;
        options.logFile = m_folder.filePath(QString::fromStdString(logName)).toStdString();
        ChildProcess program(executable, options);
        const bool ended = ends(program);
        program.stop();
        EXPECT_TRUE(ended) << logName;
        return { program.exitStatus(), fileContents(program.logFile()) };
    }

    // The value of a tray item's property.
    QVariant itemProperty(const QString& service, const QString& name)
    {
        QDBusMessage get
            = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << "org.kde.StatusNotifierItem" << name;
        const QDBusMessage reply = m_bus.call(get, QDBus::BlockWithGui, 20000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // tint2 as the panel, with its tray, logging into the test's folder.
    ChildProcess::Options tint2Options() const
    {
        ChildProcess::Options options;
        options.arguments = { "-c", "/etc/xdg/tint2/tint2rc" };
        options.logFile = m_folder.filePath("tint2.log").toStdString();
        return options;
    }

    // Stands in for the desktop's tray, so that the program's tray item and menu are on the bus.
    bool hostTheTray(bool withHost = true)
    {
        m_watcher = std::make_unique<StatusNotifierWatcherStub>(withHost);
        m_registered = std::make_unique<QSignalSpy>(m_watcher.get(), &StatusNotifierWatcherStub::registered);
        return m_bus.registerObject("/StatusNotifierWatcher", m_watcher.get(),
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                       | QDBusConnection::ExportAllSignals)
            && m_bus.registerService("org.kde.StatusNotifierWatcher");
    }

    // The bus name of the tray item the program registers next; empty when it registers none.
    QString trayItemOf(const ChildProcess& program)
    {
        if (!program.error().empty() || (m_registered->isEmpty() && !m_registered->wait(60000))) {
            return {};
        }
        return m_registered->takeFirst().first().toString();
    }

    // The tooltip's title once the program answers with one (its event loop runs then); empty when
    // it never does. The tooltip is (icon name, icon pixmaps, title, text).
    QString waitForTooltipTitle(const QString& item)
    {
        QString title;
        const bool answered = QTest::qWaitFor(
            [&] {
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
                return !title.isEmpty();
            },
            20000);
        return answered ? title : QString();
    }

    // The tray menu as the host reads it.
    MenuNode menuLayout(const QString& item)
    {
        QDBusMessage layoutCall
            = QDBusMessage::createMethodCall(item, menuPath(item), "com.canonical.dbusmenu", "GetLayout");
        layoutCall << 0 << -1 << QStringList();
        const QDBusMessage layout = m_bus.call(layoutCall, QDBus::BlockWithGui, 20000);
        EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        return readNode(layout.arguments().value(1).value<QDBusArgument>());
    }

    QString menuPath(const QString& item) { return itemProperty(item, "Menu").value<QDBusObjectPath>().path(); }

    // Chooses the top-level row with this label, as a click in the host's copy of the menu does.
    bool clickMenu(const QString& item, const QString& label)
    {
        const MenuNode root = menuLayout(item);
        const auto row = std::ranges::find(root.children, label, &MenuNode::label);
        if (row == root.children.end()) {
            return false;
        }
        QDBusMessage click = QDBusMessage::createMethodCall(item, menuPath(item), "com.canonical.dbusmenu", "Event");
        click << row->id << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
        return m_bus.call(click, QDBus::BlockWithGui, 20000).type() == QDBusMessage::ReplyMessage;
    }

    QTemporaryDir m_folder;
    QString m_runtime;
    // Serves the tray watcher as well: calls on it wait through the event loop (BlockWithGui), so
    // that the watcher answers a program that asks it something in the meantime.
    QDBusConnection m_bus { QString() };
    std::unique_ptr<StatusNotifierWatcherStub> m_watcher;
    std::unique_ptr<QSignalSpy> m_registered;
};

TEST_F(ShellRun, WithoutADisplayItSaysSoInOneLineAndFails)
{
    auto program = start("no-display.log", false);
    ASSERT_TRUE(ends(*program));
    program->stop();
    EXPECT_EQ(program->exitStatus(), 1);
    const std::string log = fileContents(program->logFile());
    EXPECT_TRUE(log.starts_with("sayloft: no X11 display")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// The program on a desktop with a tray host: its item, tooltip and menu over D-Bus, a second launch
// handing over to it, and "Quit Sayloft" ending it with status 0.
TEST_F(ShellRun, ShowsTheTrayHandsASecondLaunchOverAndQuitsFromTheMenu)
{
    ASSERT_TRUE(hostTheTray());
    const QString profile = m_folder.filePath("profile");
    auto program = start("first.log", true, profile);
    const QString item = trayItemOf(*program);
    ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());

    EXPECT_EQ(waitForTooltipTitle(item), "Sayloft — Ready");
    EXPECT_NE(fileContents(program->logFile()).find("launched: installed=false accessibility="), std::string::npos)
        << fileContents(program->logFile());

    ASSERT_FALSE(menuPath(item).isEmpty());
    const MenuNode root = menuLayout(item);
    ASSERT_GE(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].label, "Open Dashboard…");
    EXPECT_EQ(root.children[1].type, "separator");
    EXPECT_EQ(root.children[2].label, "Ready");
    const MenuNode& quit = root.children.back();
    EXPECT_EQ(quit.label, "Quit Sayloft");

    // A second launch asks the first for its window and ends.
    auto second = start("second.log", true, profile);
    ASSERT_TRUE(ends(*second)) << fileContents(second->logFile());
    second->stop();
    EXPECT_EQ(second->exitStatus(), 0) << fileContents(second->logFile());
    EXPECT_NE(waitForShown(*program, "^Sayloft$"), "") << "the running copy shows its \"Sayloft\" window";

    ASSERT_TRUE(clickMenu(item, "Quit Sayloft"));
    ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
    program->stop();
    EXPECT_EQ(program->exitStatus(), 0) << fileContents(program->logFile());
}

// A log-out (SIGTERM) or Ctrl+C in the terminal (SIGINT) ends it as its Quit does, with status 0,
// so that what it still holds is written as it ends.
TEST_F(ShellRun, AskedToEndBySignalItQuitsAsFromItsMenu)
{
    ASSERT_TRUE(hostTheTray());
    for (const int number : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(number);
        auto program = start("ended-" + std::to_string(number) + ".log", true, m_folder.filePath("profile"));
        ASSERT_FALSE(trayItemOf(*program).isEmpty()) << fileContents(program->logFile());
        ASSERT_EQ(::kill(program->pid(), number), 0);
        ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
        program->stop();
        EXPECT_EQ(program->exitStatus(), 0) << fileContents(program->logFile());
        EXPECT_NE(fileContents(program->logFile()).find("quitting: asked to end by signal " + std::to_string(number)),
            std::string::npos)
            << fileContents(program->logFile());
    }
}

// As a user types them in a terminal: the help, the version and a mistyped option, none of which
// starts the program; the same of the reading commands' sender.
TEST_F(ShellRun, AnswersHelpVersionAndMistakesOnTheCommandLine)
{
    const struct
    {
        const char* program;
        std::vector<std::string> arguments;
        int status;
        const char* start; // of the output
        int lines;
    } cases[] = {
        { SAYLOFT_EXECUTABLE, { "--help" }, 0, "Usage: sayloft [option]\n", -1 },
        { SAYLOFT_EXECUTABLE, { "--version" }, 0, "sayloft " SAYLOFT_PROJECT_VERSION "\n", 1 },
        { SAYLOFT_EXECUTABLE, { "--bogus" }, 2, "sayloft: Unknown option 'bogus'.\nTry 'sayloft --help'.\n", 2 },
        { SAYLOFT_EXECUTABLE, { "--snapshot-dashboard" }, 2, "sayloft: Missing value after '--snapshot-dashboard'.\n",
            2 },
        { SAYLOFT_SENDER, { "--help" }, 0, "Usage: sayloft-send --read | --read-press | --read-release\n", -1 },
        { SAYLOFT_SENDER, { "--stop" }, 2, "sayloft-send: Unknown option 'stop'", 1 },
        { SAYLOFT_SENDER, { "--read", "--launch" }, 2, "sayloft-send: Unknown option 'launch'", 1 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.front());
        const auto [status, output]
            = runToEnd(c.arguments, "options-" + std::to_string(++index) + ".log", {}, c.program);
        EXPECT_EQ(status, c.status) << output;
        EXPECT_TRUE(output.starts_with(c.start)) << output;
        if (c.lines >= 0) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), c.lines) << output;
        }
    }
    EXPECT_FALSE(QFile::exists(m_runtime + "/com.sayloft.app.socket")) << "none of them started the program";
}

// Each command of the command line reaches the copy that runs, as a shortcut bound to it would send
// it, and so do the reading commands through the sender the key bindings run; without a running
// copy either says so and starts nothing.
TEST_F(ShellRun, CommandsReachTheRunningCopy)
{
    ASSERT_TRUE(hostTheTray());
    const QString profile = m_folder.filePath("profile");
    for (const auto& [program, argument, name] : { std::tuple(SAYLOFT_EXECUTABLE, "--stop", "sayloft"),
             std::tuple(SAYLOFT_SENDER, "--read-press", "sayloft-send") }) {
        SCOPED_TRACE(program);
        const auto [status, output]
            = runToEnd({ argument }, std::string("alone") + argument + ".log", profile, program);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output,
            std::string(name) + ": Sayloft is not running; start it first (run sayloft without options).\n");
        EXPECT_FALSE(QFile::exists(m_runtime + "/com.sayloft.app.socket"));
    }

    auto program = start("running.log", true, profile);
    const QString item = trayItemOf(*program);
    ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());
    ASSERT_EQ(waitForTooltipTitle(item), "Sayloft — Ready");
    const int endedBefore = linesWith(*program, "session: ");

    for (const char* command : { "read", "read-continuous", "pause-resume", "stop", "settings", "dashboard" }) {
        SCOPED_TRACE(command);
        const auto [status, output] = runToEnd({ std::string("--") + command }, std::string(command) + ".log", profile);
        EXPECT_EQ(status, 0) << output << fileContents(program->logFile());
        EXPECT_EQ(output, "");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return linesWith(*program, std::string("command: ") + command + "\n") == 1; }, 20000))
            << fileContents(program->logFile());
    }
    // The sender's: the key's press and release, then the read shortcut once more.
    for (const auto& [command, times] :
        { std::pair("read-press", 1), std::pair("read-release", 1), std::pair("read", 2) }) {
        SCOPED_TRACE(std::string("sayloft-send --") + command);
        const auto [status, output] = runToEnd(
            { std::string("--") + command }, std::string("send-") + command + ".log", profile, SAYLOFT_SENDER);
        EXPECT_EQ(status, 0) << output << fileContents(program->logFile());
        EXPECT_EQ(output, "");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return linesWith(*program, std::string("command: ") + command + "\n") == times; }, 20000))
            << fileContents(program->logFile());
    }
    // The readings ran as the key's do and ended: each failed (nothing readable under the pointer,
    // or accessibility off), or the second took the first over and the stop ended it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "session: ") > endedBefore; }, 20000))
        << fileContents(program->logFile());
    EXPECT_NE(waitForShown(*program, "^Sayloft$"), "") << fileContents(program->logFile());

    ASSERT_TRUE(clickMenu(item, "Quit Sayloft"));
    ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
    program->stop();
    EXPECT_EQ(program->exitStatus(), 0);
}

// The window's WM_CLASS as the X server has it, as docks read it to match the window to its
// desktop entry's StartupWMClass.
QString windowClass(const QString& window)
{
    QProcess xprop;
    xprop.start("xprop", { "-id", window, "WM_CLASS" });
    if (!xprop.waitForFinished(5000)) {
        return {};
    }
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// A launcher's actions with no copy running, as the desktop entry runs them ("--launch"): "Open
// Dashboard" starts the program and opens its window (which a dock matches to the entry by its
// class); a later action reaches the copy that now runs instead of starting another; "Read the
// Highlight" starts the program, reads nothing and says why in a notice.
TEST_F(ShellRun, DesktopActionsStartTheProgramWhenNoneRuns)
{
    ASSERT_TRUE(hostTheTray());
    const QString profile = m_folder.filePath("profile");
    X11WindowCapture capture;
    {
        auto program = start("launch-dashboard.log", true, profile, {}, { "--launch", "--dashboard" });
        const QString item = trayItemOf(*program);
        ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());
        const QString dashboard = waitForShown(*program, "^Sayloft$");
        ASSERT_NE(dashboard, "") << fileContents(program->logFile());
        EXPECT_EQ(linesWith(*program, "command: dashboard\n"), 1) << fileContents(program->logFile());
        EXPECT_EQ(windowClass(dashboard), "WM_CLASS(STRING) = \"sayloft\", \"Sayloft\"");
        QImage shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (shown = pictureOf(capture, dashboard)).pixelColor(10, 400) == QColor(kSidebarInk); }, 20000))
            << "the dashboard is painted";
        saveForPeople(shown, "realrun-launch-dashboard");

        const auto [status, output] = runToEnd({ "--launch", "--settings" }, "launch-settings.log", profile);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "");
        EXPECT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "command: settings\n") == 1; }, 20000))
            << fileContents(program->logFile());
        EXPECT_EQ(shownWindows(*program, "^Sayloft$").size(), 1) << "the same window, no second copy";

        ASSERT_TRUE(clickMenu(item, "Quit Sayloft"));
        ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
        program->stop();
        EXPECT_EQ(program->exitStatus(), 0);
    }
    {
        auto program = start("launch-read.log", true, profile, {}, { "--launch", "--read" });
        const QString item = trayItemOf(*program);
        ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());
        const QString notice = waitForShown(*program, "^Nothing was read$");
        ASSERT_NE(notice, "") << fileContents(program->logFile());
        EXPECT_EQ(linesWith(*program, "command at start: read, nothing done\n"), 1) << fileContents(program->logFile());
        EXPECT_EQ(linesWith(*program, "command: read"), 0) << "no reading was asked of the coordinator";
        saveForPeople(pictureOf(capture, notice), "realrun-launch-read");
        ASSERT_TRUE(typeInto(notice, { "Return" }));
        EXPECT_TRUE(waitForGone(*program, "^Nothing was read$"));

        ASSERT_TRUE(clickMenu(item, "Quit Sayloft"));
        ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
        program->stop();
        EXPECT_EQ(program->exitStatus(), 0);
    }
}

// A first launch with accessibility off: the setup guide, "Finish later" closing it and opening
// nothing else; once accessibility is on, the next launch opens no window at all.
TEST_F(ShellRun, AfterFinishingTheGuideLaterTheNextLaunchOpensNoWindow)
{
    AtSpiTestSession accessibility;
    ASSERT_TRUE(accessibility.error().isEmpty()) << accessibility.error().toStdString();
    ASSERT_TRUE(setAccessibility(false));
    ASSERT_TRUE(hostTheTray());
    const QString profile = m_folder.filePath("profile");

    auto first = start("later.log", true, profile);
    const QString firstItem = trayItemOf(*first);
    ASSERT_FALSE(firstItem.isEmpty()) << fileContents(first->logFile());
    const QString guide = waitForShown(*first, "^Set up Sayloft$");
    ASSERT_NE(guide, "") << fileContents(first->logFile());
    ASSERT_TRUE(typeInto(guide, { "Return" }));
    ASSERT_TRUE(waitForGone(*first, "^Set up Sayloft$"));
    EXPECT_EQ(shownWindows(*first, "."), QStringList()) << "no dashboard without accessibility";
    ASSERT_TRUE(clickMenu(firstItem, "Quit Sayloft"));
    ASSERT_TRUE(ends(*first)) << fileContents(first->logFile());
    first->stop();
    EXPECT_EQ(first->exitStatus(), 0);

    ASSERT_TRUE(setAccessibility(true));
    auto next = start("next.log", true, profile);
    const QString nextItem = trayItemOf(*next);
    ASSERT_FALSE(nextItem.isEmpty()) << fileContents(next->logFile());
    // Its event loop runs once it answers; a window it opens at launch is on screen by then.
    EXPECT_EQ(waitForTooltipTitle(nextItem), "Sayloft — Ready");
    EXPECT_NE(fileContents(next->logFile()).find("accessibility=true"), std::string::npos)
        << fileContents(next->logFile());
    EXPECT_EQ(shownWindows(*next, "."), QStringList());
    ASSERT_TRUE(clickMenu(nextItem, "Quit Sayloft"));
    ASSERT_TRUE(ends(*next));
    next->stop();
    EXPECT_EQ(next->exitStatus(), 0);
}

// The guide's "Turn On" (here the desktop turning accessibility on, as the guide's prompt does):
// the toolkit puts a program's windows on the accessibility bus only at its start, so the program
// ends and a new copy takes over with the guide open again, its windows on the bus, one tray icon.
TEST_F(ShellRun, TurningAccessibilityOnHandsOverToACopyWhoseGuideCanBeRead)
{
    AtSpiTestSession accessibility;
    ASSERT_TRUE(accessibility.error().isEmpty()) << accessibility.error().toStdString();
    ASSERT_TRUE(setAccessibility(false));
    ASSERT_TRUE(hostTheTray());
    auto first = start("hand-over.log", true, m_folder.filePath("profile"));
    ASSERT_FALSE(trayItemOf(*first).isEmpty()) << fileContents(first->logFile());
    ASSERT_NE(waitForShown(*first, "^Set up Sayloft$"), "") << fileContents(first->logFile());
    AtSpiAccessibilityBackend lookout;
    const pid_t firstPid = first->pid();

    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(ends(*first)) << "the first copy ends\n" << fileContents(first->logFile());
    first->stop();
    EXPECT_EQ(first->exitStatus(), 0);
    HandedOverCopy next;
    ASSERT_TRUE(next.find(firstPid, m_runtime)) << fileContents(first->logFile());
    // Its output goes where the first copy's went.
    EXPECT_EQ(linesWith(*first, "relaunch: accessibility came on"), 1) << fileContents(first->logFile());
    EXPECT_TRUE(QTest::qWaitFor([&] { return linesWith(*first, "launched:") == 2; }, 20000))
        << fileContents(first->logFile());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return xdotool({ "search", "--all", "--onlyvisible", "--pid", QString::number(next.pid()), "--name",
                               "^Set up Sayloft$" })
                       .value_or(QStringList())
                       .size()
                == 1;
        },
        20000))
        << "the guide is open again";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lookout.applicationElement(std::int32_t(next.pid())).attribute("AXRole").ok(); }, 20000))
        << "the new copy's windows are on the accessibility bus";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_registered->isEmpty(); }, 20000)) << "the new copy's tray item";
    EXPECT_EQ(m_registered->size(), 1) << "one tray item for the new copy";
    next.stop();
}

// A person's first run with accessibility on: "Start listening" in the guide opens the dashboard;
// Ctrl+1…5 each show another page; Ctrl+W closes it; the tray opens the guide again, whose button
// brings the dashboard back; "Quit Sayloft" ends the program. The pictures go to build/screenshots.
TEST_F(ShellRun, WalksFromTheGuideThroughEveryPageAndQuits)
{
    AtSpiTestSession accessibility;
    ASSERT_TRUE(accessibility.error().isEmpty()) << accessibility.error().toStdString();
    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(hostTheTray());
    auto program = start("walk.log", true, m_folder.filePath("profile"));
    const QString item = trayItemOf(*program);
    ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());
    X11WindowCapture capture;

    const QString guide = waitForShown(*program, "^Set up Sayloft$");
    ASSERT_NE(guide, "") << "a fresh profile opens the guide";
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (shown = pictureOf(capture, guide)).pixelColor(400, 10) == QColor(kPaper); }, 20000))
        << "the guide is painted";
    saveForPeople(shown, "realrun-walk-guide");
    ASSERT_TRUE(typeInto(guide, { "Return" }));
    ASSERT_TRUE(waitForGone(*program, "^Set up Sayloft$"));
    const QString dashboard = waitForShown(*program, "^Sayloft$");
    ASSERT_NE(dashboard, "") << fileContents(program->logFile());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shown = pictureOf(capture, dashboard)).pixelColor(10, 400) == QColor(kSidebarInk); }, 20000))
        << "the dashboard is painted, its sidebar in ink";
    EXPECT_EQ(shown.size(), QSize(1120, 760)) << "its first size, inside this 800-high screen's free area";
    EXPECT_EQ(shown.pixelColor(250, 700), QColor(kPaper)) << "the page area's margin";
    saveForPeople(shown, "realrun-walk-home");
    const struct
    {
        const char* key;
        const char* page;
    } pages[] = { { "ctrl+2", "queue" }, { "ctrl+3", "voices" }, { "ctrl+4", "pronunciation" },
        { "ctrl+5", "settings" }, { "ctrl+1", "home-again" } };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.key);
        ASSERT_TRUE(typeInto(dashboard, { page.key }));
        const QImage before = shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = pictureOf(capture, dashboard)) != before; }, 20000))
            << "another page";
        saveForPeople(shown, QStringLiteral("realrun-walk-") + page.page);
    }
    ASSERT_TRUE(program->isRunning());

    ASSERT_TRUE(typeInto(dashboard, { "ctrl+w" }));
    ASSERT_TRUE(waitForGone(*program, "^Sayloft$"));
    ASSERT_TRUE(clickMenu(item, "Setup Guide…"));
    const QString again = waitForShown(*program, "^Set up Sayloft$");
    ASSERT_NE(again, "");
    ASSERT_TRUE(typeInto(again, { "Return" }));
    EXPECT_NE(waitForShown(*program, "^Sayloft$"), "") << "finishing with accessibility on opens the dashboard";

    ASSERT_TRUE(clickMenu(item, "Quit Sayloft"));
    ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
    program->stop();
    EXPECT_EQ(program->exitStatus(), 0) << fileContents(program->logFile());
}

// The settings a profile starts with, as the program stores them.
void writeSettings(const QString& profile, const QByteArray& json)
{
    const QString folder = profile + "/.config/sayloft";
    QDir().mkpath(folder);
    QFile file(folder + "/com.sayloft.app.json");
    file.open(QIODevice::WriteOnly);
    file.write(json);
}

// Pixels of a picture of the screen that stand out from black as clearly as text must (a contrast
// ratio of at least 3:1: a relative luminance of 0.1 or more).
int brightPixels(const QImage& picture)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    int bright = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF()) >= 0.1) {
                ++bright;
            }
        }
    }
    return bright;
}

// How many times the program's log holds `text` so far.
int linesWith(const ChildProcess& program, const std::string& text)
{
    const std::string log = fileContents(program.logFile());
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// Asks the program for a reading at a point, as its developer trigger allows.
bool readAt(QDBusConnection& bus, const ScreenPoint& point)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(QStringLiteral("/com/sayloft/app"), "com.sayloft.app", "devActivate");
    signal << QStringLiteral("%1,%2").arg(point.x).arg(point.y);
    return bus.send(signal);
}

// The names of a process's threads.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) {
            names << QString::fromUtf8(comm.readAll()).trimmed();
        }
    }
    return names;
}

// The program on a desktop as people have it: tint2 with its default black panel hosting the tray
// over XEmbed, a PulseAudio server with a null sink and the accessibility bus. The icon shows on the
// black panel; a reading whose sound server crashes fails and says so, and the next one is heard
// once the server is back; after the accessibility bus restarted, the next reading goes through
// accessibility again. The panel's picture goes to build/screenshots.
TEST_F(ShellRun, OnADarkPanelItSurvivesTheSoundServerAndTheAccessibilityBusRestarting)
{
    PulseAudioServer sound;
    ASSERT_TRUE(sound.isRunning()) << sound.log();
    AtSpiTestSession accessibility;
    ASSERT_TRUE(accessibility.error().isEmpty()) << accessibility.error().toStdString();
    ASSERT_TRUE(setAccessibility(true));
    const QString profile = m_folder.filePath("profile");
    writeSettings(profile, R"({"setupDone": true, "devRemoteTrigger": true})");

    const ChildProcess::Options panelOptions = tint2Options();
    ChildProcess panel("tint2", panelOptions);
    ASSERT_TRUE(panel.error().empty()) << panel.error();
    auto window = accessibility.startQtWindow();
    ASSERT_TRUE(window);
    const ScreenPoint document = window->pointAt("documentTextEdit", 1).value_or(ScreenPoint { -1, -1 });

    auto program = start(
        "dark-panel.log", true, profile, { "PULSE_SERVER=unix:" + (sound.runtimeDir() / "pulse" / "native").string() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "launched:") > 0; }, 20000))
        << fileContents(program->logFile());

    // The icon on tint2's black panel, as the screen shows it.
    TestDisplay screen(qgetenv("DISPLAY").toStdString());
    std::optional<ScreenRect> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = screen.trayIconOf(program->pid())).has_value(); }, 20000))
        << "the panel embeds the icon\n"
        << fileContents(panelOptions.logFile);
    EXPECT_GE(icon->minY(), 800 - 30) << "in the panel along the bottom";
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return brightPixels(shown = screen.screen(*icon)) >= 20; }, 20000))
        << brightPixels(shown) << " pixels of the icon stand out from the black panel";
    saveForPeople(screen.screen(ScreenRect(0, 800 - 30, 1280, 30)), "realrun-tray-dark-panel");

    // A reading is heard; the sound server crashes under it, and the reading fails and says so.
    const auto heard = [&](const std::filesystem::path& recording) {
        return QTest::qWaitFor([&] { return PulseAudioServer::soundingFrames(recording) >= 24000 / 4; }, 20000);
    };
    const std::filesystem::path first = m_folder.filePath("first.raw").toStdString();
    auto recorder = sound.record(first);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(readAt(m_bus, document));
    ASSERT_TRUE(heard(first)) << fileContents(program->logFile());
    sound.crash();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return linesWith(*program, "session: No sound output \u2014 check that the sound server is running") == 1;
        },
        20000))
        << fileContents(program->logFile());

    // Once it is back, the next reading is heard.
    recorder.reset();
    ASSERT_TRUE(sound.start()) << sound.log();
    const std::filesystem::path second = m_folder.filePath("second.raw").toStdString();
    recorder = sound.record(second);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(readAt(m_bus, document));
    EXPECT_TRUE(heard(second)) << fileContents(program->logFile());

    // The accessibility bus restarts. Toolkits join the bus once, when their program starts, so a
    // window opened now is on the new bus, and the program hands over to a new copy whose own
    // windows are on it too; the next reading goes through accessibility, not window recognition.
    const int throughAccessibility = linesWith(*program, "Accessibility text");
    ASSERT_GE(throughAccessibility, 2) << fileContents(program->logFile());
    // The hand-over waits for a reading to end: the one under way is stopped first.
    EXPECT_EQ(runToEnd({ "--stop" }, "stop.log", profile).first, 0);
    window->stop();
    ASSERT_TRUE(accessibility.killBus());
    ASSERT_TRUE(accessibility.startBus());
    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
    HandedOverCopy next;
    ASSERT_TRUE(next.find(program->pid(), m_runtime)) << fileContents(program->logFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "launched:") == 2; }, 20000))
        << fileContents(program->logFile());
    window = accessibility.startQtWindow();
    ASSERT_TRUE(window);
    AtSpiAccessibilityBackend lookout;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lookout.applicationElement(std::int32_t(window->pid())).attribute("AXRole").ok(); }, 20000))
        << "the window is on the new bus";
    const int readings = linesWith(*program, "read · ");
    ASSERT_TRUE(readAt(m_bus, window->pointAt("textEdit", 9).value_or(ScreenPoint { -1, -1 })));
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "read · ") > readings; }, 20000))
        << fileContents(program->logFile());
    EXPECT_EQ(linesWith(*program, "Accessibility text"), throughAccessibility + 1) << fileContents(program->logFile());

    // Its threads carry its own name.
    const QStringList threads = threadNames(next.pid());
    EXPECT_TRUE(threads.contains("Sayloft.ax")) << threads.join(", ").toStdString();
    EXPECT_TRUE(threads.filter("Quillmark").isEmpty()) << threads.join(", ").toStdString();
    next.stop();
    program->stop();
}

// A StatusNotifierItem watcher with no host to draw its items (one left running beside tint2, say)
// takes the item, but the user sees it only in the XEmbed tray: the icon shows there until a host
// registers, goes from there while the host shows it, and comes back when the host leaves; never
// in both at once. The panel's pictures go to build/screenshots.
TEST_F(ShellRun, BesideAWatcherWithNoHostTheIconShowsInTheXEmbedTrayUntilAHostComes)
{
    const QString profile = m_folder.filePath("profile");
    writeSettings(profile, R"({"setupDone": true})");
    const ChildProcess::Options panelOptions = tint2Options();
    ChildProcess panel("tint2", panelOptions);
    ASSERT_TRUE(panel.error().empty()) << panel.error();
    ASSERT_TRUE(hostTheTray(false));

    auto program = start("watcher-without-host.log", true, profile);
    const QString item = trayItemOf(*program);
    ASSERT_FALSE(item.isEmpty()) << fileContents(program->logFile());
    TestDisplay screen(qgetenv("DISPLAY").toStdString());
    std::optional<ScreenRect> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = screen.trayIconOf(program->pid())).has_value(); }, 20000))
        << "tint2 embeds the icon\n"
        << fileContents(program->logFile()) << fileContents(panelOptions.logFile);
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return brightPixels(shown = screen.screen(*icon)) >= 20; }, 20000));
    saveForPeople(screen.screen(ScreenRect(0, 800 - 30, 1280, 30)), "realrun-tray-watcher-without-host");

    // A host registers: the item is shown there, and the XEmbed icon goes.
    m_watcher->hostArrives();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.trayIconOf(program->pid()).has_value(); }, 10000))
        << fileContents(program->logFile());
    EXPECT_EQ(linesWith(*program, "tray: a StatusNotifierItem host shows the icon"), 1)
        << fileContents(program->logFile());
    saveForPeople(screen.screen(ScreenRect(0, 800 - 30, 1280, 30)), "realrun-tray-host-took-the-icon");

    // The host leaves: the icon is back in tint2.
    m_watcher->hostLeaves();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.trayIconOf(program->pid()).has_value(); }, 10000))
        << fileContents(program->logFile());
    program->stop();
}

// KDE's watcher, run by KDE's desktop daemon outside Plasma too and already there when the program
// starts, says a tray host is registered while none is, so that Qt offers its own tray icon to it
// alone. The icon is still docked in tint2 beside it, and again when tint2 restarts; a click on it
// opens the menu at the pointer, and its last row, Quit, ends the program. The pictures go to
// build/screenshots.
TEST_F(ShellRun, BesideAWatcherThatClaimsAHostTheIconIsDockedInTheXEmbedTrayAndItsMenuOpens)
{
    const QString profile = m_folder.filePath("profile");
    writeSettings(profile, R"({"setupDone": true})");
    const ChildProcess::Options panelOptions = tint2Options();
    ChildProcess panel("tint2", panelOptions);
    ASSERT_TRUE(panel.error().empty()) << panel.error();
    ASSERT_TRUE(hostTheTray(true));
    ASSERT_TRUE(m_bus.registerService("org.kde.kded5"));

    auto program = start("watcher-claiming-a-host.log", true, profile);
    TestDisplay screen(qgetenv("DISPLAY").toStdString());
    std::optional<ScreenRect> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = screen.trayIconOf(program->pid())).has_value(); }, 20000))
        << "tint2 embeds the icon\n"
        << fileContents(program->logFile()) << fileContents(panelOptions.logFile);
    EXPECT_GE(icon->minY(), 800 - 30) << "in the panel along the bottom";
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return brightPixels(shown = screen.screen(*icon)) >= 20; }, 20000))
        << brightPixels(shown) << " pixels of the icon stand out from the black panel";
    saveForPeople(screen.screen(ScreenRect(0, 800 - 30, 1280, 30)), "realrun-tray-watcher-claiming-a-host");

    // The panel restarts: the icon leaves with the old one and is docked in the new one.
    panel.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.trayIconOf(program->pid()).has_value(); }, 10000))
        << "no icon left on the screen without a tray";
    ChildProcess restarted("tint2", panelOptions);
    ASSERT_TRUE(restarted.error().empty()) << restarted.error();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = screen.trayIconOf(program->pid())).has_value(); }, 20000))
        << "the new panel embeds the icon\n"
        << fileContents(program->logFile());

    // A click on the icon opens the menu above the panel.
    const ScreenRect above(0, 0, 1280, 800 - 30);
    const QImage before = screen.screen(above);
    QProcess click;
    click.start("xdotool",
        { "mousemove", QString::number(int(icon->midX())), QString::number(int(icon->midY())), "click", "1" });
    ASSERT_TRUE(click.waitForFinished(20000) && click.exitCode() == 0) << click.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.screen(above) != before; }, 20000))
        << "the menu opens\n"
        << fileContents(program->logFile());
    saveForPeople(screen.screen(ScreenRect(0, 0, 1280, 800)), "realrun-tray-watcher-claiming-a-host-menu");

    // Up from the open menu's top reaches its last row.
    QProcess quit;
    quit.start("xdotool", { "key", "--delay", "100", "Up", "Return" });
    ASSERT_TRUE(quit.waitForFinished(20000) && quit.exitCode() == 0) << quit.readAllStandardError().toStdString();
    ASSERT_TRUE(ends(*program)) << fileContents(program->logFile());
    program->stop();
    EXPECT_EQ(program->exitStatus(), 0) << fileContents(program->logFile());
}

// A tray host that starts after the program, as panels often do at log-in: once its watcher is
// on the bus the program registers an item with it, whose icon and tooltip the host can read and
// whose menu opens where the host asks for it.
TEST_F(ShellRun, ATrayHostThatStartsAfterTheProgramGetsTheIconAndItsMenu)
{
    const QString profile = m_folder.filePath("profile");
    writeSettings(profile, R"({"setupDone": true})");
    auto program = start("late-host.log", true, profile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWith(*program, "launched:") > 0; }, 20000))
        << fileContents(program->logFile());
    ASSERT_EQ(linesWith(*program, "tray: no system tray host yet"), 1) << fileContents(program->logFile());

    ASSERT_TRUE(hostTheTray());
    const QString item = trayItemOf(*program);
    ASSERT_FALSE(item.isEmpty()) << "the watcher got no RegisterStatusNotifierItem\n"
                                 << fileContents(program->logFile());
    EXPECT_EQ(waitForTooltipTitle(item), "Sayloft — Ready");
    EXPECT_EQ(itemProperty(item, "Status").toString(), "Active");

    // Pictures of the icon at the sizes panels use, not all blank.
    const QDBusArgument pictures = itemProperty(item, "IconPixmap").value<QDBusArgument>();
    int sizes = 0;
    int inked = 0;
    pictures.beginArray();
    while (!pictures.atEnd()) {
        int width = 0, height = 0;
        QByteArray argb;
        pictures.beginStructure();
        pictures >> width >> height >> argb;
        pictures.endStructure();
        ASSERT_EQ(argb.size(), width * height * 4);
        ++sizes;
        for (qsizetype i = 0; i < argb.size(); i += 4) {
            inked += argb[i] != 0 ? 1 : 0; // alpha comes first
        }
    }
    pictures.endArray();
    EXPECT_GE(sizes, 2);
    EXPECT_GT(inked, 0);

    // The host asks for the menu at its icon: the program's menu opens there.
    QDBusMessage ask
        = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu");
    ask << 300 << 200;
    ASSERT_EQ(m_bus.call(ask, QDBus::BlockWithGui, 20000).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& window :
                xdotool({ "search", "--onlyvisible", "--pid", QString::number(program->pid()), "" })
                    .value_or(QStringList())) {
                const auto place = xdotool({ "getwindowgeometry", "--shell", window }).value_or(QStringList());
                if (place.contains("X=300") && place.contains("Y=200")) {
                    return true;
                }
            }
            return false;
        },
        20000))
        << "no window of the program opened at the place asked";
    program->stop();
}

} // namespace
} // namespace sayloft::test
