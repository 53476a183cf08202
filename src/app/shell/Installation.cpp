#include "shell/Installation.h"

#include <QDir>
#include <QFileInfo>

#ifndef SAYLOFT_INSTALL_BINDIR
#error "SAYLOFT_INSTALL_BINDIR names the install prefix's bin folder; the build sets it"
#endif

namespace sayloft::Installation {

QString installBinFolder()
{
    return QStringLiteral(SAYLOFT_INSTALL_BINDIR);
}

bool isInstalled(const QString& executable, const QString& binFolder)
{
    const QString file = QFileInfo(executable).canonicalFilePath();
    const QString folder = QFileInfo(binFolder).canonicalFilePath();
    if (file.isEmpty() || folder.isEmpty()) {
        return false;
    }
    return QFileInfo(file).absolutePath() == folder;
}

QString runningExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool isThisCopyInstalled()
{
    return isInstalled(runningExecutable(), installBinFolder());
}

} // namespace sayloft::Installation
