#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// An application as the desktop knows it. The desktop-file id stands in for a bundle identifier
// and the folder of the executable for the bundle's location.
struct ApplicationInfo
{
    std::optional<std::int32_t> pid; // the process; absent for an application looked up by id
    // The desktop-file id without ".desktop" ("org.gnome.TextEditor"); for a process that no
    // desktop file describes, its executable's name. UTF-8, never empty.
    std::string bundleID;
    // The desktop file's Name in the user's language; else the executable's name.
    QString localizedName;
    // The folder that holds the executable; absent when it cannot be read.
    std::optional<std::filesystem::path> bundleFolder;

    bool operator==(const ApplicationInfo&) const = default;
};

// The desktop's services for applications: the frontmost and the running applications, opening
// URLs with the user's chosen handler and starting installed programs. Used on the main thread;
// every call returns at once or after a few round trips to the window system and small file reads.
class Workspace
{
public:
    Workspace() = default;
    virtual ~Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Opens `url` with the desktop's handler for its scheme (a browser for https). True when a
    // handler took it; false when none did or the URL is not valid.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts `program` (a name looked up on PATH, or a path) with exactly `arguments`, never through
    // a shell, and lets it run on its own. False when it is not installed or could not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;

    // The application whose window is active (the one that receives the keyboard); absent when no
    // window is, when the window names no process, or without a display.
    virtual std::optional<ApplicationInfo> frontmostApplication() = 0;
    // This program's own process id.
    virtual std::int32_t ownProcessId() const = 0;
    // The running application of a process; absent when no such process exists.
    virtual std::optional<ApplicationInfo> runningApplication(std::int32_t pid) = 0;
    // The installed application of a desktop-file id (without ".desktop"); absent when no desktop
    // file has that id. Its pid is absent.
    virtual std::optional<ApplicationInfo> application(const std::string& desktopFileId) = 0;
    // The regular applications that run now: those whose process owns a normal top-level window
    // that is not kept out of the task bar (no dialogs, docks, panels or background helpers), once
    // per application id, in the order the window manager lists their windows (oldest first).
    // Empty without a display.
    virtual std::vector<ApplicationInfo> runningRegularApplications() = 0;
};

} // namespace sayloft
