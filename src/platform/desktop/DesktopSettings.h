#pragma once

#include <QObject>

namespace sayloft {

// The appearance the user asked the desktop for.
enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// The desktop's look-and-feel settings that the program follows: whether to reduce motion and the
// colour scheme. Reads never block: they answer what is known now, and changed() tells when that
// moves. Without a desktop to ask, motion is allowed and there is no colour preference. Main
// thread; owned by the application's composition root.
class DesktopSettings : public QObject
{
    Q_OBJECT

public:
    DesktopSettings() = default;
    ~DesktopSettings() override = default;
    DesktopSettings(const DesktopSettings&) = delete;
    DesktopSettings& operator=(const DesktopSettings&) = delete;

    // True when the user turned animations off.
    virtual bool reduceMotion() const = 0;
    virtual ColorScheme colorScheme() const = 0;

signals:
    // One of the answers changed.
    void changed();
};

} // namespace sayloft
