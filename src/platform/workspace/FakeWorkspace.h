#pragma once

#include "workspace/Workspace.h"

#include <QList>

#include <map>
#include <vector>

namespace sayloft {

// Test double: records the URLs it is asked to open and the programs it is asked to start, and
// answers as scripted (true by default); a scripted set of running and installed applications,
// with one of them frontmost. Records every application lookup by process id.
class FakeWorkspace final : public Workspace
{
public:
    struct ProgramStart
    {
        QString program;
        QStringList arguments;
        bool operator==(const ProgramStart&) const = default;
    };

    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    std::optional<ApplicationInfo> frontmostApplication() override;
    std::int32_t ownProcessId() const override { return m_ownPid; }
    std::optional<ApplicationInfo> runningApplication(std::int32_t pid) override;
    std::optional<ApplicationInfo> application(const std::string& desktopFileId) override;
    std::vector<ApplicationInfo> runningRegularApplications() override { return m_regular; }

    void setOpenResult(bool opened) { m_openResult = opened; }
    // Whether programs "are installed": false makes every start fail.
    void setStartResult(bool started) { m_startResult = started; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    const QList<ProgramStart>& programStarts() const { return m_programStarts; }

    // A running application (its pid must be set); it is also installed under its bundle id.
    void addRunning(ApplicationInfo application);
    // An installed application that does not run.
    void addInstalled(ApplicationInfo application);
    // Ends a running application: lookups of its pid find nothing afterwards.
    void quit(std::int32_t pid);
    // The frontmost application's pid; absent means no frontmost application.
    void setFrontmost(std::optional<std::int32_t> pid) { m_frontmost = pid; }
    void setOwnProcessId(std::int32_t pid) { m_ownPid = pid; }
    // What runningRegularApplications() answers, in this order.
    void setRunningRegular(std::vector<ApplicationInfo> applications) { m_regular = std::move(applications); }
    // The pids asked for through runningApplication(), in order.
    const std::vector<std::int32_t>& applicationLookups() const { return m_lookups; }

private:
    QList<QUrl> m_openedUrls;
    QList<ProgramStart> m_programStarts;
    bool m_openResult = true;
    bool m_startResult = true;
    std::map<std::int32_t, ApplicationInfo> m_running;
    std::map<std::string, ApplicationInfo> m_installed;
    std::optional<std::int32_t> m_frontmost;
    std::int32_t m_ownPid = 1000;
    std::vector<std::int32_t> m_lookups;
    std::vector<ApplicationInfo> m_regular;
};

} // namespace sayloft
