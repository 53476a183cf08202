/*
 * Tells whether the running executable lies in one of the install bin folders: the build-time
 * prefix's bin folder, plus /usr/bin when that differs. Both paths are canonicalised first, so
 * symlinks resolve before comparing.
 */
#include "shell/Installation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifndef SAYLOFT_INSTALL_BINDIR
#error "SAYLOFT_INSTALL_BINDIR names the install prefix's bin folder; the build sets it"
#endif

namespace sayloft::Installation {

QString installBinFolder()
{
    return QStringLiteral(SAYLOFT_INSTALL_BINDIR);
}

QStringList installBinFolders()
{
    QStringList folders { installBinFolder() };
    const QString packaged = QStringLiteral("/usr/bin");
    // With a build prefix of /usr, /usr/bin is listed once, not twice.
    if (!folders.contains(packaged)) {
        folders << packaged;
    }
    return folders;
}

bool isInstalled(const QString& executable, const QString& binFolder)
{
    const QString file = QFileInfo(executable).canonicalFilePath();
    const QString folder = QFileInfo(binFolder).canonicalFilePath();
    if (file.isEmpty() || folder.isEmpty()) {
        return false;
    }
    // An executable at /usr/local/bin/sayloft has /usr/local/bin as its folder, which matches a
    // bin folder of /usr/local/bin.
    return QFileInfo(file).absolutePath() == folder;
}

QString runningExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool isThisCopyInstalled()
{
    const QString executable = runningExecutable();
    const QStringList folders = installBinFolders();
    return std::ranges::any_of(folders, [&](const QString& folder) { return isInstalled(executable, folder); });
}

} // namespace sayloft::Installation
