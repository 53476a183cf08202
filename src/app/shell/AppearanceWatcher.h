#pragma once

#include "ui/Theme.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class QWidget;

namespace sayloft {

class DesktopSettings;

// Keeps the program's windows in the process appearance: a fixed one when given (the snapshot's
// "--dark" or light), else the desktop's colour scheme, else the lightness of the system palette.
// Applies it to every watched window at once and again whenever the desktop settings change; a
// window that is destroyed is forgotten. Main thread; the desktop settings outlive it.
class AppearanceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit AppearanceWatcher(
        const DesktopSettings& desktop, std::optional<Appearance> fixed = std::nullopt, QObject* parent = nullptr);

    Appearance appearance() const;
    // Puts `window` in the appearance now and on every later change.
    void watch(QWidget* window);

private:
    void applyToAll();

    const DesktopSettings& m_desktop;
    std::optional<Appearance> m_fixed;
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace sayloft
