#pragma once

#include <QString>
#include <QStringList>

namespace sayloft {

// The Qt platform plugin this process runs its windows on, chosen by the program rather than by
// the session: a session's QT_QPA_PLATFORM (often "wayland") names a plugin that may be missing,
// and Qt ends the process when the one named cannot be loaded. Called by main() before the
// QApplication is made; reads the environment and the plugin folders, sets QT_QPA_PLATFORM.
namespace QtPlatform {

// The folders Qt looks in for platform plugins: each QT_QPA_PLATFORM_PLUGIN_PATH and
// QT_PLUGIN_PATH entry (the latter's "platforms" folder), then the installed plugins' folder.
QStringList pluginFolders();
// Whether one of `folders` holds the platform plugin `name` ("xcb", "offscreen").
bool isAvailable(const QString& name, const QStringList& folders);
// Sets QT_QPA_PLATFORM to `name` for this process when Qt has that plugin, whatever the session
// set; false, and nothing changed, when the plugin is missing.
bool choose(const QString& name);

} // namespace QtPlatform
} // namespace sayloft
