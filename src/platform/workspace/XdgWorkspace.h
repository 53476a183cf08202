#pragma once

#include "workspace/DesktopEntries.h"
#include "workspace/Workspace.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sayloft {

// The workspace of an XDG desktop on X11. URLs go through Qt's desktop services (the handlers the
// desktop registers, xdg-open or the portal), programs start as detached processes. The active
// window is the window manager's _NET_ACTIVE_WINDOW, or without a window manager the top-level
// window that holds the input focus; its process is its _NET_WM_PID. A process's application is
// the desktop file that launched it, else the one its windows name (WM_CLASS against StartupWMClass
// and desktop-file ids, then the GTK application id), else the one whose Exec runs its executable
// (/proc), else its executable.
// Keeps one X connection of its own, opened on first use. Needs a QGuiApplication for URLs; lives
// on the main thread.
class XdgWorkspace final : public Workspace
{
public:
    // How this program names its own process when no desktop file describes it (a copy run from
    // the build folder): its desktop-file id and its name. Empty: by its executable, as any other.
    struct OwnApplication
    {
        std::string id;
        QString name;
    };

    // `displayName` as in $DISPLAY (empty: the environment's). `languages` such as "de_DE" in
    // order of preference for the applications' names; empty means the user's.
    explicit XdgWorkspace(
        std::string displayName = {}, std::vector<std::string> languages = {}, OwnApplication own = {});
    ~XdgWorkspace() override;

    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    std::optional<ApplicationInfo> frontmostApplication() override;
    std::int32_t ownProcessId() const override;
    std::optional<ApplicationInfo> runningApplication(std::int32_t pid) override;
    std::optional<ApplicationInfo> application(const std::string& desktopFileId) override;
    // Windows come from the window manager's _NET_CLIENT_LIST, without one from the mapped
    // top-levels; types and states are the EWMH ones, the process each window's _NET_WM_PID.
    std::vector<ApplicationInfo> runningRegularApplications() override;

    // The process of the active window, as described above; absent without one or without a display.
    std::optional<std::int32_t> activeWindowPid();

private:
    struct Connection;
    struct Known
    {
        std::string startTime; // tells a process from a later one that reuses its pid
        std::string executable;
        ApplicationInfo application;
    };

    Connection* connection();
    std::optional<DesktopEntries::Entry> entryOfWindows(std::int32_t pid);

    std::string m_displayName;
    std::vector<std::string> m_languages;
    OwnApplication m_own;
    std::unique_ptr<Connection> m_connection;
    // Processes already identified; a desktop-file search reads every desktop file.
    std::map<std::int32_t, Known> m_known;
};

} // namespace sayloft
