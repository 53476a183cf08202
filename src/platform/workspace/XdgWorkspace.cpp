#include "workspace/XdgWorkspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace sayloft {

bool XdgWorkspace::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool XdgWorkspace::startProgram(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

} // namespace sayloft
