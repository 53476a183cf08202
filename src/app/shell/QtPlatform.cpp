/*
 * Lets the program pick Qt's platform plugin before Qt starts. pluginFolders lists the folders Qt
 * searches, isAvailable looks in them for the plugin's library file, and choose sets
 * QT_QPA_PLATFORM only when that file exists.
 */
#include "shell/QtPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

namespace sayloft::QtPlatform {

QStringList pluginFolders()
{
    QStringList folders;
    for (const QString& folder :
        qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.append(folder);
    for (const QString& folder :
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.append(folder + QStringLiteral("/platforms"));
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return folders;
}

bool isAvailable(const QString& name, const QStringList& folders)
{
    // A name holding '/' could point outside the listed folders, so only plain names are looked
    // up; an empty name is never found.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    // For example, "xcb" is looked for as "libqxcb.so" in each folder, and the first folder that
    // holds it as a regular file is enough.
    const QString file = QStringLiteral("libq%1.so").arg(name);
    for (const QString& folder : folders) {
        if (QFileInfo(folder + QLatin1Char('/') + file).isFile())
            return true;
    }
    return false;
}

bool choose(const QString& name)
{
    if (!isAvailable(name, pluginFolders()))
        return false;
    qputenv("QT_QPA_PLATFORM", name.toLocal8Bit());
    return true;
}

} // namespace sayloft::QtPlatform
