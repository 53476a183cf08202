#pragma once

#include <QString>
#include <QStringList>

namespace sayloft {

// Whether this copy is the installed one: its executable (as /proc/self/exe resolves) lies in the
// install prefix's bin folder fixed at build time (/usr/bin unless the build chose another prefix,
// as scripts/install.sh does), or in /usr/bin, where the Debian package puts it. A copy run from a build folder is
// never installed, so it never writes a login item of its own. Pure apart from isThisCopyInstalled().
namespace Installation {

// The bin folder the build was configured to install into.
QString installBinFolder();
// Every folder whose copy counts as installed: installBinFolder() and the package's /usr/bin.
QStringList installBinFolders();
// Both paths are compared as the file system resolves them; either missing means not installed.
bool isInstalled(const QString& executable, const QString& binFolder);
// This process's executable as the kernel names it.
QString runningExecutable();
bool isThisCopyInstalled();

} // namespace Installation
} // namespace sayloft
