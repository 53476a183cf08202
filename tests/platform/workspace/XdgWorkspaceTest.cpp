/*
 * Tests the X11 and XDG workspace: opening URLs through the desktop handler, starting programs,
 * naming running processes by desktop entries, finding the active window's process, and listing
 * regular applications. Process tests run Probe, a renamed copy of cat in a temporary folder, so
 * that a real pid with a known executable path exists. The XdgWorkspaceApplications fixture points
 * XDG_DATA_DIRS at a temporary folder, so only the desktop files a test writes are found. Window
 * tests need an X server named by DISPLAY: TestDisplay creates windows that carry a pid, and
 * FocusControl and WindowManagerProperties act as the window manager over a second connection.
 */
#include "workspace/XdgWorkspace.h"

#include "TestDisplay.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sayloft {

// Lets GoogleTest print an ApplicationInfo in failure messages, writing none and no folder for
// absent optionals; defining it in namespace sayloft lets argument-dependent lookup find it.
void PrintTo(const ApplicationInfo& a, std::ostream* out)
{
    *out << "{pid " << (a.pid ? std::to_string(*a.pid) : "none") << ", " << a.bundleID << ", "
         << a.localizedName.toStdString() << ", " << (a.bundleFolder ? a.bundleFolder->string() : "no folder") << "}";
}

namespace {

// Stands in for the desktop's handler of one scheme, so the test opens nothing real.
class UrlReceiver : public QObject
{
    Q_OBJECT
public:
    // Every URL given to open, in the order it arrived.
    QList<QUrl> received;
public slots:
    void open(const QUrl& url) { received.append(url); }
};

TEST(XdgWorkspace, HandsTheUrlToTheDesktopHandler)
{
    UrlReceiver receiver;
    // Qt sends URLs of this scheme to the receiver's open slot by name, so openUrl takes the real
    // desktop-services path without starting anything.
    QDesktopServices::setUrlHandler("sayloft-test", &receiver, "open");
    XdgWorkspace workspace;
    const QUrl url("sayloft-test://pane/accessibility?x=1");
    EXPECT_TRUE(workspace.openUrl(url));
    // The empty URL is refused and must never reach the handler, because the final check expects
    // exactly one URL.
    EXPECT_FALSE(workspace.openUrl(QUrl()));
    // Removed before the receiver goes out of scope, so the registered handler never points at a
    // destroyed object.
    QDesktopServices::unsetUrlHandler("sayloft-test");
    EXPECT_EQ(receiver.received, QList<QUrl> { url });
}

TEST(XdgWorkspace, StartsAProgramWithExactlyItsArguments)
{
    // The program writes the arguments it received, one per line, to "<itself>.args" in one step.
    QTemporaryDir folder;
    const QString program = folder.filePath("record-arguments");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to .tmp and then renames it, so whenever .args exists its whole content is
    // already there.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The watcher signals when the folder changes, so the loop below waits for the rename instead
    // of sleeping for a fixed time.
    QFileSystemWatcher watcher({ folder.path() });
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    XdgWorkspace workspace;
    // The arguments hold a space, a variable and shell syntax; the output matches them character
    // for character only if nothing splits or expands them.
    const QStringList arguments { "universal-access", "two words", "$HOME", "`id`; true" };
    ASSERT_TRUE(workspace.startProgram(program, arguments));
    // Each wait lasts at most five seconds; a wait that times out ends the loop, and the open
    // below then fails the test.
    while (!QFile::exists(program + ".args") && changed.wait(5000)) { }
    QFile received(program + ".args");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(received.readAll()), arguments.join('\n') + '\n');

    // A program name that cannot be found makes startProgram return false.
    EXPECT_FALSE(workspace.startProgram("sayloft-no-such-program", {}));
}

namespace fs = std::filesystem;

// A program of a known name and folder: a copy of cat, started through a shell (with extra
// environment) that replaces itself with it. Runs until this goes away.
class Probe
{
public:
    // The shell runs the prefix and then exec "$0" with the copy's path as $0. The prefix can
    // therefore export variables that the probe inherits, and exec keeps the pid that QProcess
    // reports.
    explicit Probe(const QString& folder, const QString& name = "sayloft-probe", const QString& shellPrefix = {})
        : m_path(folder + "/" + name)
    {
        QFile::copy("/bin/cat", m_path);
        // Owner read and execute permissions are enough to run the copy.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
        m_process.start("/bin/sh", { "-c", shellPrefix + "exec \"$0\"", m_path });
        // cat answering proves the shell has become the probe.
        if (m_process.waitForStarted(5000)) {
            m_process.write("ready\n");
            // Waits until cat echoes the line; the line is never read, which is what isRunning
            // checks.
            while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) { }
        }
    }
    ~Probe()
    {
        // Kills and reaps the probe, so no process started by a test outlives it.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // True only while the process runs and the echoed ready line is waiting, which shows the exec
    // into the copy succeeded.
    bool isRunning() const { return m_process.state() == QProcess::Running && m_process.canReadLine(); }
    // Because of the exec, this pid belongs to the copy, not to the shell.
    std::int32_t pid() const { return std::int32_t(m_process.processId()); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QProcess m_process;
};

// The system's data folders moved to a fresh temporary folder, so that only the test's desktop
// files take part.
class XdgWorkspaceApplications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both folders must exist before the environment changes.
        ASSERT_TRUE(m_system.isValid() && m_programs.isValid());
        if (const char* old = std::getenv("XDG_DATA_DIRS"))
            m_oldDataDirs = old;
        setenv("XDG_DATA_DIRS", m_system.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        if (m_oldDataDirs)
            setenv("XDG_DATA_DIRS", m_oldDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

    QString programs() const { return m_programs.path(); }
    fs::path writeDesktopFile(const std::string& id, const std::string& body)
    {
        // The id becomes the file name directly under applications; Type=Application is written
        // here, so callers supply only keys such as Name and Exec.
        const fs::path file = fs::path(m_system.path().toStdString()) / "applications" / (id + ".desktop");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
        return file;
    }

private:
    QTemporaryDir m_system;
    QTemporaryDir m_programs;
    std::optional<std::string> m_oldDataDirs;
};

TEST_F(XdgWorkspaceApplications, ARunningProcessIsNamedByTheDesktopFileThatRunsIt)
{
    Probe probe(programs());
    ASSERT_TRUE(probe.isRunning());
    const fs::path folder = programs().toStdString();

    {
        // Scoped so this workspace, made before any desktop file exists, is gone before the named
        // case.
        XdgWorkspace workspace;
        const auto alone = workspace.runningApplication(probe.pid());
        ASSERT_TRUE(alone);
        // With no matching entry, bundleID and localizedName both come from the executable's file
        // name, and bundleFolder is the folder that holds it.
        EXPECT_EQ(*alone, (ApplicationInfo { probe.pid(), "sayloft-probe", "sayloft-probe", folder }))
            << "without a desktop file the executable names it";
    }

    // The decoy's Exec names a different file whose name starts with the probe's, and it must not
    // claim the probe.
    writeDesktopFile("org.example.Decoy", "Name=Decoy\nExec=/usr/bin/sayloft-probe-other\n");
    // The Exec line quotes the probe's full path and adds --flag and %U; reducing it to that path
    // is what ties the entry to the running process.
    writeDesktopFile(
        "org.example.Probe", "Name=Probe\nName[de]=Sonde\nExec=\"" + probe.path().toStdString() + "\" --flag %U\n");
    // With de_DE as the language, Name[de] is used for both the running process and the lookup by
    // id.
    XdgWorkspace workspace({}, { "de_DE" });
    const auto named = workspace.runningApplication(probe.pid());
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, (ApplicationInfo { probe.pid(), "org.example.Probe", "Sonde", folder }));
    // application() looks up an id without any process, so pid is nullopt while the name and
    // folder match the running case.
    EXPECT_EQ(workspace.application("org.example.Probe"),
        (ApplicationInfo { std::nullopt, "org.example.Probe", "Sonde", folder }));
    EXPECT_FALSE(workspace.application("org.example.Missing"));
}

TEST_F(XdgWorkspaceApplications, TheLaunchingDesktopFileWinsOnlyForTheProcessItStarted)
{
    const fs::path launcher = writeDesktopFile("org.example.Launcher", "Name=Launcher\nExec=launcher-script\n");
    // GIO_LAUNCHED_DESKTOP_FILE names the launching entry; the cases differ only in the pid
    // written next to it.
    const QString env = "export GIO_LAUNCHED_DESKTOP_FILE='" + QString::fromStdString(launcher.string()) + "'; ";
    // $$ is the shell's pid, which the probe keeps through exec, so the first case names the probe
    // itself. Pid 1 stands for a value inherited from an ancestor, and the probe must then fall
    // back to its executable name.
    const struct
    {
        const char* name;
        QString prefix;
        std::string bundleID;
    } cases[] = {
        { "started by it", env + "export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; ", "org.example.Launcher" },
        { "inherited from a parent", env + "export GIO_LAUNCHED_DESKTOP_FILE_PID=1; ", "sayloft-probe" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe(programs(), "sayloft-probe", c.prefix);
        ASSERT_TRUE(probe.isRunning());
        XdgWorkspace workspace;
        const auto application = workspace.runningApplication(probe.pid());
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleID, c.bundleID);
    }
}

TEST_F(XdgWorkspaceApplications, ALaunchingPathThatIsNoRegularFileIsNeverRead)
{
    // Any process can name any path: a FIFO would block a plain open() until a writer came.
    const fs::path folder = programs().toStdString();
    const fs::path fifo = folder / "fifo.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder / "link.desktop";
    fs::create_symlink(fifo, link);
    const fs::path directory = folder / "directory.desktop";
    fs::create_directory(directory);
    // A FIFO, a symlink to it and a directory are each named as the launcher; every one must be
    // skipped so that the executable name is used.
    for (const fs::path& path : { fifo, link, directory }) {
        SCOPED_TRACE(path.filename().string());
        Probe probe(programs(), "sayloft-probe",
            "export GIO_LAUNCHED_DESKTOP_FILE='" + QString::fromStdString(path.string())
                + "'; export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; ");
        ASSERT_TRUE(probe.isRunning());
        XdgWorkspace workspace;
        // The question runs on another thread, so a blocked read shows up as a timeout instead of
        // hanging the whole test run.
        auto answer = std::async(std::launch::async, [&] { return workspace.runningApplication(probe.pid()); });
        // A generous bound that only tells a hang from an answer.
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the launching desktop file hangs";
            // A writer lets the blocked open return, so that the test can end.
            ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
        }
        // get() waits for the thread; after the writer opened the FIFO, a blocked call can return.
        const auto application = answer.get();
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleID, "sayloft-probe");
    }
}

TEST(XdgWorkspace, OwnProcessAndProcessesThatDoNotRun)
{
    XdgWorkspace workspace;
    // ownProcessId must equal this process's pid.
    EXPECT_EQ(workspace.ownProcessId(), std::int32_t(::getpid()));
    const auto own = workspace.runningApplication(workspace.ownProcessId());
    ASSERT_TRUE(own);
    // The test binary's own name, workspace_tests, names this process. Pid 0, a negative pid and
    // 0x7ffffff0, which the test expects no process to have, give nothing.
    EXPECT_EQ(own->bundleID, "workspace_tests");
    EXPECT_FALSE(workspace.runningApplication(0));
    EXPECT_FALSE(workspace.runningApplication(-5));
    EXPECT_FALSE(workspace.runningApplication(0x7ffffff0));
}

TEST(XdgWorkspace, TheProgramNamesItsOwnProcessWhereNoDesktopFileDescribesIt)
{
    // OwnApplication supplies an id and a name for this process, used because no desktop file
    // describes the test binary.
    XdgWorkspace workspace({}, {}, XdgWorkspace::OwnApplication { "com.sayloft.app", QStringLiteral("Sayloft") });
    const auto own = workspace.runningApplication(workspace.ownProcessId());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->bundleID, "com.sayloft.app");
    EXPECT_EQ(own->localizedName, QStringLiteral("Sayloft"));
    // Any other process keeps its own name.
    const auto parent = workspace.runningApplication(std::int32_t(::getppid()));
    ASSERT_TRUE(parent);
    EXPECT_NE(parent->bundleID, "com.sayloft.app");
}

// A connection of the test's own that moves the focus and sets the root's active-window property,
// as a window manager would.
class FocusControl
{
public:
    // Opens a separate connection to the display named by DISPLAY; on failure m_display stays
    // null, isOpen is false and the destructor does nothing.
    FocusControl()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~FocusControl()
    {
        if (!m_display)
            return;
        // Removes the active-window property and returns the focus to pointer-root, so the next
        // test starts with no active window.
        XDeleteProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"));
        XSetInputFocus(m_display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    void focus(unsigned long window)
    {
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        // XSync makes the server apply the change before the workspace queries it over its own
        // connection.
        XSync(m_display, False);
    }
    void setActive(unsigned long window)
    {
        // Stores one 32-bit window id as _NET_ACTIVE_WINDOW; the tests pass 0 to mean that no
        // window is active.
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(m_display, False);
    }
    // A mapped child of `parent` that names no process.
    unsigned long child(unsigned long parent)
    {
        // A 20 by 20 window at (5,5) inside parent with no pid of its own, so naming its process
        // means finding its top-level ancestor.
        const Window w = XCreateSimpleWindow(m_display, parent, 5, 5, 20, 20, 0, 0, 0);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        return w;
    }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    Display* m_display;
};

// Window options holding only a pid; nullopt creates a window that names no process.
test::WindowOptions withPid(std::optional<std::int64_t> pid)
{
    test::WindowOptions options;
    options.pid = pid;
    return options;
}

TEST(XdgWorkspace, ActiveWindowIsTheWindowManagersElseTheFocusedTopLevel)
{
    test::TestDisplay display(std::getenv("DISPLAY"));
    FocusControl control;
    ASSERT_TRUE(display.isOpen() && control.isOpen());
    const std::uint32_t first = display.createWindow(ScreenRect(0, 0, 200, 200), Qt::white, withPid(111));
    const std::uint32_t second = display.createWindow(ScreenRect(250, 0, 200, 200), Qt::white, withPid(222));
    const std::uint32_t nameless = display.createWindow(ScreenRect(0, 250, 200, 200), Qt::white, withPid({}));
    XdgWorkspace workspace;

    EXPECT_FALSE(workspace.activeWindowPid()) << "the focus follows the pointer: no window is active";
    control.focus(control.child(first));
    EXPECT_EQ(workspace.activeWindowPid(), 111) << "focus inside a top-level names that top-level's process";
    control.focus(nameless);
    EXPECT_FALSE(workspace.activeWindowPid());
    // Once _NET_ACTIVE_WINDOW names second, it wins even though the focus is on nameless.
    control.setActive(second);
    EXPECT_EQ(workspace.activeWindowPid(), 222) << "the window manager's active window comes first";
    // The value 0 counts as no active window, so the focus decides again.
    control.setActive(0);
    control.focus(first);
    EXPECT_EQ(workspace.activeWindowPid(), 111) << "no active window: the focus decides";

    // A window that names a number no process has names none.
    for (const std::int64_t pid : { 0LL, 0x80000000LL, 0xffffffffLL }) {
        // 0 and values of 0x80000000 and above are no positive 32-bit pid; each must give nothing,
        // whether found through the property or through the focus.
        SCOPED_TRACE(pid);
        const std::uint32_t window = display.createWindow(ScreenRect(250, 250, 200, 200), Qt::white, withPid(pid));
        control.setActive(window);
        control.focus(window);
        EXPECT_FALSE(workspace.activeWindowPid());
        control.setActive(0);
        // Clearing the property and destroying the window keeps each round independent of the
        // last.
        display.destroyWindow(window);
    }
}

TEST(XdgWorkspace, FrontmostApplicationIsTheActiveWindowsProcess)
{
    test::TestDisplay display(std::getenv("DISPLAY"));
    FocusControl control;
    ASSERT_TRUE(display.isOpen() && control.isOpen());
    // The window carries this test's own pid, so the frontmost application resolves to the test
    // binary.
    const std::uint32_t own = display.createWindow(ScreenRect(0, 0, 200, 200), Qt::white, withPid(::getpid()));
    XdgWorkspace workspace;
    control.focus(own);
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, ::getpid());
    EXPECT_EQ(front->bundleID, "workspace_tests");

    // A display name the test expects to have no server makes frontmostApplication return nothing.
    XdgWorkspace noDisplay(":999");
    EXPECT_FALSE(noDisplay.frontmostApplication());
}

// Window properties that a window manager and the applications set: the client list on the root,
// each window's type and state.
class WindowManagerProperties
{
public:
    WindowManagerProperties()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~WindowManagerProperties()
    {
        if (!m_display)
            return;
        // Deleting the client list keeps later tests from seeing a window manager that is not
        // there.
        XDeleteProperty(m_display, DefaultRootWindow(m_display), atom("_NET_CLIENT_LIST"));
        XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    void setClientList(const std::vector<unsigned long>& windows)
    {
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(windows.data()), int(windows.size()));
        XSync(m_display, False);
    }
    // Sets an atom-list property such as _NET_WM_WINDOW_TYPE or _NET_WM_STATE, interning each name
    // first.
    void setAtoms(unsigned long window, const char* property, const std::vector<const char*>& names)
    {
        std::vector<unsigned long> atoms;
        for (const char* name : names)
            atoms.push_back(atom(name));
        XChangeProperty(m_display, window, atom(property), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
        XSync(m_display, False);
    }
    void setClass(unsigned long window, const char* instance, const char* className)
    {
        // Xlib's XClassHint fields are plain char pointers, so the string literals need a
        // const_cast.
        XClassHint hint { const_cast<char*>(instance), const_cast<char*>(className) };
        XSetClassHint(m_display, window, &hint);
        XSync(m_display, False);
    }
    void setTransientFor(unsigned long window, unsigned long owner)
    {
        // Sets WM_TRANSIENT_FOR, marking window as belonging to owner.
        XSetTransientForHint(m_display, window, owner);
        XSync(m_display, False);
    }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    Display* m_display;
};

TEST_F(XdgWorkspaceApplications, RegularApplicationsOwnANormalWindowShownInTheTaskBar)
{
    test::TestDisplay display(std::getenv("DISPLAY"));
    WindowManagerProperties wm;
    ASSERT_TRUE(display.isOpen() && wm.isOpen());
    // Four probes give four real pids with distinct executable names; only the editor gets a
    // desktop file.
    Probe editor(programs(), "sayloft-editor");
    Probe helper(programs(), "sayloft-helper");
    Probe panel(programs(), "sayloft-panel");
    Probe viewer(programs(), "sayloft-viewer");
    ASSERT_TRUE(editor.isRunning() && helper.isRunning() && panel.isRunning() && viewer.isRunning());
    writeDesktopFile("org.example.Editor", "Name=Editor\nExec=" + editor.path().toStdString() + "\n");

    const ScreenRect rect(0, 0, 50, 50);
    const std::uint32_t viewerWindow = display.createWindow(rect, Qt::white, withPid(viewer.pid()));
    const std::uint32_t editorDialog = display.createWindow(rect, Qt::white, withPid(editor.pid()));
    const std::uint32_t editorWindow = display.createWindow(rect, Qt::white, withPid(editor.pid()));
    const std::uint32_t editorSecond = display.createWindow(rect, Qt::white, withPid(editor.pid()));
    const std::uint32_t helperWindow = display.createWindow(rect, Qt::white, withPid(helper.pid()));
    const std::uint32_t panelWindow = display.createWindow(rect, Qt::white, withPid(panel.pid()));
    const std::uint32_t nameless = display.createWindow(rect, Qt::white, withPid({}));
    // The dialog, the skip-taskbar helper and the transient viewer window are excluded by their
    // properties. The panel is excluded even though NORMAL is among its types. editorWindow is
    // explicitly normal, and editorSecond has no type at all.
    wm.setAtoms(editorDialog, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DIALOG" });
    wm.setAtoms(editorWindow, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_NORMAL" });
    wm.setAtoms(helperWindow, "_NET_WM_STATE", { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR" });
    wm.setAtoms(panelWindow, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL" });
    wm.setTransientFor(viewerWindow, editorWindow);

    XdgWorkspace workspace;
    // Each application is shown as bundleID and localizedName, so a wrong name fails as clearly as
    // a wrong id.
    auto ids = [&workspace] {
        std::vector<std::string> found;
        for (const ApplicationInfo& application : workspace.runningRegularApplications())
            found.push_back(application.bundleID + " " + application.localizedName.toStdString());
        return found;
    };

    // The window manager's list decides which windows count, in its order; one entry per application.
    wm.setClientList({ panelWindow, editorDialog, helperWindow, nameless, editorSecond, viewerWindow, editorWindow });
    EXPECT_EQ(ids(), (std::vector<std::string> { "org.example.Editor Editor" }))
        << "dialogs, docks, skip-taskbar windows, transients and windows without a process are left out";

    // Without a window manager the mapped top-levels count; the viewer's window stops being transient.
    wm.setClientList({});
    // A second viewer window that is not transient gives the viewer a window that counts.
    const std::uint32_t viewerMain = display.createWindow(rect, Qt::white, withPid(viewer.pid()));
    const auto found = ids();
    // Counts are used instead of a full list, so entries for other top-levels on the display do
    // not matter; helper and panel stay out because of their properties alone.
    EXPECT_EQ(std::count(found.begin(), found.end(), "org.example.Editor Editor"), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), "sayloft-viewer sayloft-viewer"), 1) << viewerMain;
    EXPECT_EQ(std::count(found.begin(), found.end(), "sayloft-helper sayloft-helper"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "sayloft-panel sayloft-panel"), 0);

    // An unreachable display gives an empty list.
    EXPECT_TRUE(XdgWorkspace(":999").runningRegularApplications().empty());
}

// LibreOffice runs as soffice.bin, whose executable no desktop file runs: its window's class names
// the document's application, and that entry names it (not the executable).
TEST_F(XdgWorkspaceApplications, AProcessIsNamedByTheEntryItsWindowsClassNames)
{
    test::TestDisplay display(std::getenv("DISPLAY"));
    WindowManagerProperties wm;
    ASSERT_TRUE(display.isOpen() && wm.isOpen());
    Probe office(programs(), "soffice.bin");
    ASSERT_TRUE(office.isRunning());
    writeDesktopFile("libreoffice-writer",
        "Name=LibreOffice Writer\nIcon=libreoffice-writer\nExec=libreoffice --writer %U\n"
        "StartupWMClass=libreoffice-writer\n");
    const std::uint32_t window = display.createWindow(ScreenRect(0, 0, 50, 50), Qt::white, withPid(office.pid()));
    // Instance soffice and class libreoffice-writer; the class matches the entry's StartupWMClass,
    // not its Exec line.
    wm.setClass(window, "soffice", "libreoffice-writer");
    // The window goes in the client list, so the workspace finds it when it looks for the pid's
    // windows.
    wm.setClientList({ window });

    XdgWorkspace workspace;
    const auto named = workspace.runningApplication(office.pid());
    // Cleared straight after the query, before any assertion can end the test with the list still
    // set.
    wm.setClientList({});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->bundleID, "libreoffice-writer");
    EXPECT_EQ(named->localizedName, "LibreOffice Writer");
}

} // namespace
} // namespace sayloft

#include "XdgWorkspaceTest.moc"
