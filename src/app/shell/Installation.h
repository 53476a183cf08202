#pragma once

#include <QString>

namespace sayloft {

// Whether this copy is the installed one: its executable (as /proc/self/exe resolves) lies in the
// install prefix's bin folder fixed at build time. A copy run from a build folder is never
// installed, so it never writes a login item of its own. Pure apart from installedCopy().
namespace Installation {

// The bin folder the build was configured to install into.
QString installBinFolder();
// Both paths are compared as the file system resolves them; either missing means not installed.
bool isInstalled(const QString& executable, const QString& binFolder);
// This process's executable as the kernel names it.
QString runningExecutable();
bool isThisCopyInstalled();

} // namespace Installation
} // namespace sayloft
