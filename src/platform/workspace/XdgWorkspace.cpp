/*
 * Builds each answer from the X server, /proc and the desktop files. The X server is reached
 * through a Connection that is opened on first use and keeps its interned atoms.
 * runningApplication() is the hub: frontmostApplication() passes it the pid of the active window,
 * and runningRegularApplications() passes it the pids of the task-bar windows. For each pid it
 * tries the launching desktop file, then the names on the process's windows, then a desktop file
 * whose Exec runs the executable. Its answers are cached by pid together with the start time and
 * the executable. X reads run inside an X11ErrorTrap, so a window that vanishes only makes them
 * fail.
 */
#include "workspace/XdgWorkspace.h"

#include "workspace/DesktopEntries.h"
#include "x11/X11ErrorTrap.h"
#include "x11/X11Windows.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace sayloft {
namespace {

namespace fs = std::filesystem;

// Entries kept for processes; past this, those of ended processes are dropped.
constexpr std::size_t kKnownProcesses = 64;

fs::path procDir(std::int32_t pid)
{
    return fs::path("/proc") / std::to_string(pid);
}

std::string readWhole(const fs::path& file)
{
    // A missing or unreadable file yields an empty string, which every caller here treats as
    // nothing known.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The executable of a process; empty when it cannot be read (another user's process).
fs::path executableOf(std::int32_t pid)
{
    std::error_code error;
    fs::path exe = fs::read_symlink(procDir(pid) / "exe", error);
    if (error)
        return {};
    // A replaced executable still runs; its link says so.
    std::string text = exe.string();
    constexpr std::string_view kDeleted = " (deleted)";
    // Example: a link reading "/usr/bin/foo (deleted)" becomes "/usr/bin/foo", so a process that
    // outlived a replaced binary still matches entries by path and name.
    if (text.ends_with(kDeleted))
        exe = text.substr(0, text.size() - kDeleted.size());
    return exe;
}

// Field 22 of /proc/<pid>/stat, the start time; the command name before it may hold anything.
std::string startTimeOf(std::int32_t pid)
{
    const std::string stat = readWhole(procDir(pid) / "stat");
    // The command name in parentheses may hold spaces or ')', so only the last ')' reliably ends
    // it; the words after it start at field 3.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Example: for "123 (a b) S 1 ..." the first word after ')' is field 3, so the twentieth word
    // read is field 22; a shorter stat yields an empty string.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return field;
    }
    return {};
}

std::string commandNameOf(std::int32_t pid)
{
    std::string name = readWhole(procDir(pid) / "comm");
    // comm ends in a newline; stripping it keeps the name comparable with executable file names.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

// The desktop file that a desktop launcher started this very process from (GLib's launchers
// say so in the environment); a child that merely inherited the variables does not count.
std::optional<fs::path> launchedDesktopFile(std::int32_t pid)
{
    const std::string environment = readWhole(procDir(pid) / "environ");
    std::optional<std::string> file;
    std::optional<std::string> launchedPid;
    std::size_t start = 0;
    // environ holds NUL-separated NAME=value entries; a later duplicate of either variable
    // overwrites the earlier one.
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        // The last entry may lack a closing NUL.
        if (end == std::string::npos)
            end = environment.size();
        const std::string_view entry(environment.data() + start, end - start);
        constexpr std::string_view kFile = "GIO_LAUNCHED_DESKTOP_FILE=";
        constexpr std::string_view kPid = "GIO_LAUNCHED_DESKTOP_FILE_PID=";
        if (entry.starts_with(kFile))
            file = std::string(entry.substr(kFile.size()));
        else if (entry.starts_with(kPid))
            launchedPid = std::string(entry.substr(kPid.size()));
        start = end + 1;
    }
    // Example: process 42 whose variables name a file and the pid 42 counts; its child 43, which
    // inherited both, sees 42 and is passed over. An empty or unreadable environment yields
    // nothing.
    if (!file || file->empty() || launchedPid != std::to_string(pid))
        return std::nullopt;
    return fs::path(*file);
}

fs::path resolvedPath(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // canonical resolves symlinks but fails for a path that does not exist; the path is then
    // compared as given.
    return error ? path : resolved;
}

// The desktop entry whose Exec runs this executable: the same file first, else the same name.
std::optional<DesktopEntries::Entry> entryRunning(const fs::path& executable, const std::vector<std::string>& languages)
{
    // An unreadable executable (another user's process) can be matched neither by path nor by
    // name.
    if (executable.empty())
        return std::nullopt;
    const fs::path exe = resolvedPath(executable);
    std::optional<DesktopEntries::Entry> sameName;
    // Entries come in folder order. A path match returns at once. The first entry whose Exec
    // program has the executable's file name is kept as the fallback for when no path matches.
    for (DesktopEntries::Entry& entry : DesktopEntries::all(languages)) {
        if (!entry.program)
            continue;
        const fs::path program(*entry.program);
        if (program.filename() == exe.filename() && !sameName)
            sameName = entry;
        // The Exec program is looked up on PATH as a launcher would run it; resolving both sides
        // lets a symlink on PATH match the real file.
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(*entry.program));
        if (!found.isEmpty() && resolvedPath(found.toStdString()) == exe)
            return std::move(entry);
    }
    return sameName;
}

} // namespace

// Owns the display and closes it when destroyed; every other member expects the display to be open
// and the atoms to have been interned by connection().
struct XdgWorkspace::Connection
{
    Display* display = nullptr;
    Window root = 0;
    Atom activeWindow = 0;
    Atom wmPid = 0;
    Atom clientList = 0;
    Atom windowType = 0;
    Atom windowTypeNormal = 0;
    Atom wmState = 0;
    Atom skipTaskbar = 0;
    Atom gtkApplicationId = 0;
    Atom utf8String = 0;

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    // The first value of a property, such as the window id in _NET_ACTIVE_WINDOW; absent when the
    // read returns no value.
    std::optional<unsigned long> cardinal(Window window, Atom property, Atom type)
    {
        const std::vector<unsigned long> items = list(window, property, type, 1);
        if (items.empty())
            return std::nullopt;
        return items.front();
    }

    // `most` is passed on as the limit of values read.
    std::vector<unsigned long> list(Window window, Atom property, Atom type, long most = 4096)
    {
        return X11Windows::longProperty(display, window, property, type, most);
    }

    // The top-level windows of applications: the window manager's client list, else (without a
    // window manager) the mapped children of the root that are not override-redirect.
    std::vector<Window> topLevels()
    {
        std::vector<Window> windows;
        // An empty client list, from a missing window manager or one that lists no windows, falls
        // back to the root's children.
        for (unsigned long window : list(root, clientList, XA_WINDOW))
            windows.push_back(Window(window));
        if (!windows.empty())
            return windows;
        for (Window child : X11Windows::children(display, root)) {
            XWindowAttributes attributes;
            // IsViewable leaves out unmapped windows and those under an unmapped parent;
            // override-redirect windows bypass the window manager and are never task-bar windows.
            if (XGetWindowAttributes(display, child, &attributes) && attributes.map_state == IsViewable
                && !attributes.override_redirect)
                windows.push_back(child);
        }
        return windows;
    }

    // A window the task bar shows: of the normal type (a window without a type counts as normal
    // unless it is transient for another, which makes it a dialog) and not marked skip-taskbar.
    bool isRegular(Window window)
    {
        const std::vector<unsigned long> types = list(window, windowType, XA_ATOM);
        if (types.empty()) {
            Window owner = 0;
            if (XGetTransientForHint(display, window, &owner) && owner != 0)
                return false;
        } else if (types.front() != windowTypeNormal) {
            return false; // the first type is the one the window prefers
        }
        // A window whose _NET_WM_STATE holds skip-taskbar is left out whatever its type.
        for (unsigned long state : list(window, wmState, XA_ATOM)) {
            if (state == skipTaskbar)
                return false;
        }
        return true;
    }

    std::optional<std::int32_t> pidOf(Window window) { return X11Windows::processId(display, window, wmPid); }

    // What the windows of a process say about their application: the first of its top-level
    // windows (the task bar's own first) that carries a class or an application id.
    DesktopEntries::WindowNames windowNamesOf(std::int32_t pid)
    {
        // The process's windows are kept in list order. stable_partition then moves the regular
        // ones to the front without reordering either group, so a task-bar window is consulted
        // before a dialog of the same process.
        std::vector<Window> windows;
        for (Window window : topLevels()) {
            if (pidOf(window) == pid)
                windows.push_back(window);
        }
        std::stable_partition(windows.begin(), windows.end(), [this](Window window) { return isRegular(window); });
        for (Window window : windows) {
            DesktopEntries::WindowNames names;
            // Zero-initialised so that a field XGetClassHint leaves unset reads as null.
            XClassHint hint {};
            if (XGetClassHint(display, window, &hint)) {
                if (hint.res_name)
                    names.instance = hint.res_name;
                if (hint.res_class)
                    names.className = hint.res_class;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            names.gtkApplicationId = X11Windows::textProperty(display, window, gtkApplicationId, utf8String);
            // A window without class or application id gives way to the next; when none has any,
            // the empty names are passed on to forWindow.
            if (names != DesktopEntries::WindowNames {})
                return names;
        }
        return {};
    }

    // The first window from `window` up to the root that names its process.
    std::optional<std::int32_t> pidAbove(Window window)
    {
        // The climb is needed because the active or focused window may be a child without
        // _NET_WM_PID. The walk stops after 64 steps or at the root, which names no process.
        for (int depth = 0; depth < 64 && window && window != root; ++depth) {
            if (const std::optional<std::int32_t> pid = pidOf(window))
                return pid;
            Window parent = 0;
            X11Windows::children(display, window, &parent);
            if (parent == 0)
                return std::nullopt; // the window is gone
            window = parent;
        }
        return std::nullopt;
    }
};

XdgWorkspace::XdgWorkspace(std::string displayName, std::vector<std::string> languages, OwnApplication own)
    : m_displayName(std::move(displayName))
    , m_languages(std::move(languages))
    , m_own(std::move(own))
{
}

XdgWorkspace::~XdgWorkspace() = default;

bool XdgWorkspace::openUrl(const QUrl& url)
{
    // An invalid URL never reaches Qt's handlers.
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool XdgWorkspace::startProgram(const QString& program, const QStringList& arguments)
{
    // The PATH lookup makes a missing program fail before any process is tried; startDetached lets
    // the child outlive this program.
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

XdgWorkspace::Connection* XdgWorkspace::connection()
{
    // A failed open stores nothing, so the next call tries again.
    if (m_connection)
        return m_connection.get();
    // A null name lets Xlib use $DISPLAY.
    Display* display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
    if (!display)
        return nullptr;
    auto c = std::make_unique<Connection>();
    c->display = display;
    c->root = DefaultRootWindow(display);
    X11Windows::internAtoms(display,
        { { "_NET_ACTIVE_WINDOW", &c->activeWindow }, { "_NET_WM_PID", &c->wmPid },
            { "_NET_CLIENT_LIST", &c->clientList }, { "_NET_WM_WINDOW_TYPE", &c->windowType },
            { "_NET_WM_WINDOW_TYPE_NORMAL", &c->windowTypeNormal }, { "_NET_WM_STATE", &c->wmState },
            { "_NET_WM_STATE_SKIP_TASKBAR", &c->skipTaskbar }, { "_GTK_APPLICATION_ID", &c->gtkApplicationId },
            { "UTF8_STRING", &c->utf8String } });
    m_connection = std::move(c);
    return m_connection.get();
}

std::optional<std::int32_t> XdgWorkspace::activeWindowPid()
{
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    // The trap covers both the active-window read and the focus fallback, so an X error from a
    // vanished window is reported through failed().
    X11ErrorTrap trap(c->display);
    if (const std::optional<unsigned long> active = c->cardinal(c->root, c->activeWindow, XA_WINDOW);
        active && *active != 0) {
        // The active window's pid is used only when no X error arose since the trap was set;
        // failed() also clears the error it reports.
        if (const std::optional<std::int32_t> pid = c->pidAbove(Window(*active)); pid && !trap.failed())
            return pid;
    }
    // No window manager keeps an active window: the focus tells which window takes the keys.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c->display, &focus, &revert);
    // None means nothing has the focus and PointerRoot means the focus follows the pointer;
    // neither names a window.
    if (focus == None || focus == PointerRoot)
        return std::nullopt;
    const std::optional<std::int32_t> pid = c->pidAbove(focus);
    if (trap.failed())
        return std::nullopt; // the window went away meanwhile
    return pid;
}

std::optional<DesktopEntries::Entry> XdgWorkspace::entryOfWindows(std::int32_t pid)
{
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    X11ErrorTrap trap(c->display);
    // A window that goes away meanwhile only leaves its names out.
    const DesktopEntries::WindowNames names = c->windowNamesOf(pid);
    return DesktopEntries::forWindow(names, m_languages);
}

std::optional<ApplicationInfo> XdgWorkspace::frontmostApplication()
{
    const std::optional<std::int32_t> pid = activeWindowPid();
    if (!pid)
        return std::nullopt;
    // Called after activeWindowPid's trap is gone: runningApplication may open a trap of its own,
    // and the trap's lock is not recursive, so nesting them on one thread would block.
    return runningApplication(*pid);
}

std::int32_t XdgWorkspace::ownProcessId() const
{
    return std::int32_t(::getpid());
}

std::optional<ApplicationInfo> XdgWorkspace::runningApplication(std::int32_t pid)
{
    std::error_code error;
    // Non-positive pids and pids without a /proc folder are absent, so an ended process is not
    // found.
    if (pid <= 0 || !fs::is_directory(procDir(pid), error))
        return std::nullopt;
    const fs::path executable = executableOf(pid);
    const std::string startTime = startTimeOf(pid);
    // The cached answer is reused only while the start time and the executable both agree, so a
    // pid taken by a new process, or a process that started another program, is identified afresh.
    if (const auto it = m_known.find(pid);
        it != m_known.end() && it->second.startTime == startTime && it->second.executable == executable.string())
        return it->second.application;

    std::optional<DesktopEntries::Entry> entry;
    // The launching file is read under its id within the application folders, so the id agrees
    // with those that find() and all() give.
    if (const std::optional<fs::path> launched = launchedDesktopFile(pid))
        entry = DesktopEntries::read(
            *launched, DesktopEntries::idOf(*launched, DesktopEntries::applicationFolders()), m_languages);
    if (!entry)
        entry = entryOfWindows(pid);
    if (!entry)
        entry = entryRunning(executable, m_languages);

    // Without a readable executable, comm's name stands in; when both are empty, only a found
    // entry keeps the answer alive.
    std::string ownName = executable.empty() ? commandNameOf(pid) : executable.filename().string();
    if (ownName.empty() && !entry)
        return std::nullopt; // the process ended meanwhile
    ApplicationInfo application;
    application.pid = pid;
    application.bundleID = entry ? entry->id : ownName;
    application.localizedName = entry && !entry->name.isEmpty() ? entry->name : QString::fromStdString(ownName);
    // OwnApplication applies only when no desktop file matched and the pid is this process, and
    // only when its id is set.
    if (!entry && pid == ownProcessId() && !m_own.id.empty()) {
        application.bundleID = m_own.id;
        application.localizedName = m_own.name;
    }
    // bundleFolder stays absent for an unreadable executable, even when an entry matched.
    if (!executable.empty())
        application.bundleFolder = executable.parent_path();

    // Pruning starts only once 64 entries are kept and drops only processes whose /proc folder is
    // gone, so the map exceeds 64 while they all run.
    if (m_known.size() >= kKnownProcesses) {
        std::erase_if(m_known, [](const auto& item) {
            std::error_code gone;
            return !fs::is_directory(procDir(item.first), gone);
        });
    }
    // Stores or replaces this pid's entry, including after a pid was reused.
    m_known.insert_or_assign(pid, Known { startTime, executable.string(), application });
    return application;
}

std::vector<ApplicationInfo> XdgWorkspace::runningRegularApplications()
{
    // Pids are gathered once each, in window-list order, inside the trap. They are resolved only
    // after the trap ends, because runningApplication can open its own trap and the lock is not
    // recursive.
    std::vector<std::int32_t> pids;
    if (Connection* c = connection()) {
        X11ErrorTrap trap(c->display);
        for (Window window : c->topLevels()) {
            // A window that goes away meanwhile only makes its own reads fail.
            if (!c->isRegular(window))
                continue;
            const std::optional<std::int32_t> pid = c->pidOf(window);
            if (pid && std::find(pids.begin(), pids.end(), *pid) == pids.end())
                pids.push_back(*pid);
        }
    }
    std::vector<ApplicationInfo> applications;
    for (std::int32_t pid : pids) {
        std::optional<ApplicationInfo> application = runningApplication(pid);
        if (!application)
            continue;
        // Several processes of one application (the same bundleID) yield one item, that of the
        // first process in window order.
        const bool seen = std::any_of(applications.begin(), applications.end(),
            [&](const ApplicationInfo& known) { return known.bundleID == application->bundleID; });
        if (!seen)
            applications.push_back(std::move(*application));
    }
    return applications;
}

std::optional<ApplicationInfo> XdgWorkspace::application(const std::string& desktopFileId)
{
    const std::optional<DesktopEntries::Entry> entry = DesktopEntries::find(desktopFileId, m_languages);
    if (!entry)
        return std::nullopt;
    ApplicationInfo application;
    application.bundleID = entry->id;
    // A desktop file without Name is named by its id.
    application.localizedName = entry->name.isEmpty() ? QString::fromStdString(entry->id) : entry->name;
    if (entry->program) {
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(*entry->program));
        if (!found.isEmpty())
            application.bundleFolder = resolvedPath(found.toStdString()).parent_path();
    }
    return application;
}

} // namespace sayloft
