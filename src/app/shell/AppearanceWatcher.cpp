/*
 * Gives each watched window the process appearance: the fixed one when set, else the one Theme
 * derives from the desktop's colour scheme and the application palette. The constructor ties
 * applyToAll() to the settings' changed signal, and watch() registers a window and themes it at
 * once. Windows are held through QPointer, so a destroyed one reads as null.
 */
#include "shell/AppearanceWatcher.h"

#include "desktop/DesktopSettings.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

namespace sayloft {

AppearanceWatcher::AppearanceWatcher(const DesktopSettings& desktop, std::optional<Appearance> fixed, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_fixed(fixed)
{
    connect(&desktop, &DesktopSettings::changed, this, &AppearanceWatcher::applyToAll);
}

Appearance AppearanceWatcher::appearance() const
{
    if (m_fixed) {
        return *m_fixed;
    }
    // The application palette is the platform's: windows get theirs from Theme, never the application.
    return Theme::systemAppearance(m_desktop.colorScheme(), QGuiApplication::palette());
}

void AppearanceWatcher::watch(QWidget* window)
{
    if (!window) {
        return;
    }
    // Pruning destroyed windows on each watch keeps the list from growing; applyToAll() only skips
    // them.
    std::erase_if(m_windows, [](const QPointer<QWidget>& watched) { return watched.isNull(); });
    // A window watched twice stays in the list once, but is themed again.
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) {
        m_windows.emplace_back(window);
    }
    Theme::setAppearance(window, appearance());
}

void AppearanceWatcher::applyToAll()
{
    const Appearance now = appearance();
    for (const QPointer<QWidget>& window : m_windows) {
        if (window) {
            Theme::setAppearance(window, now);
        }
    }
}

} // namespace sayloft
