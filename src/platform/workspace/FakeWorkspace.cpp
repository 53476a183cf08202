/*
 * Answers the Workspace calls from two maps the test fills, running applications by pid and
 * installed ones by bundle id, records URL opens and program starts in call order, and returns the
 * scripted results.
 */
#include "workspace/FakeWorkspace.h"

namespace sayloft {

bool FakeWorkspace::openUrl(const QUrl& url)
{
    m_openedUrls.append(url);
    return m_openResult;
}

bool FakeWorkspace::startProgram(const QString& program, const QStringList& arguments)
{
    m_programStarts.append({ program, arguments });
    return m_startResult;
}

std::optional<ApplicationInfo> FakeWorkspace::frontmostApplication()
{
    if (!m_frontmost)
        return std::nullopt;
    const auto it = m_running.find(*m_frontmost);
    if (it == m_running.end())
        return std::nullopt;
    return it->second;
}

std::optional<ApplicationInfo> FakeWorkspace::runningApplication(std::int32_t pid)
{
    // Recorded before the search, so a pid that finds nothing is still listed.
    m_lookups.push_back(pid);
    const auto it = m_running.find(pid);
    if (it == m_running.end())
        return std::nullopt;
    return it->second;
}

std::optional<ApplicationInfo> FakeWorkspace::application(const std::string& desktopFileId)
{
    const auto it = m_installed.find(desktopFileId);
    if (it == m_installed.end())
        return std::nullopt;
    return it->second;
}

void FakeWorkspace::addRunning(ApplicationInfo application)
{
    // The installed copy drops its pid, so application() answers as for an application looked up
    // by id; a later add with the same bundle id or pid replaces the earlier one.
    ApplicationInfo installed = application;
    installed.pid.reset();
    m_installed.insert_or_assign(installed.bundleID, installed);
    // An application added without a pid is filed under 0.
    const std::int32_t pid = application.pid.value_or(0);
    m_running.insert_or_assign(pid, std::move(application));
}

void FakeWorkspace::addInstalled(ApplicationInfo application)
{
    application.pid.reset();
    m_installed.insert_or_assign(application.bundleID, std::move(application));
}

void FakeWorkspace::quit(std::int32_t pid)
{
    m_running.erase(pid);
}

} // namespace sayloft
