#pragma once

#include <QObject>

namespace sayloft {

// Whether this program may read other applications through the accessibility bus, and the prompt
// that asks the user to allow it. The flag follows the desktop: it goes off when the bus goes away
// or accessibility is turned off, and back on when they return; enabledChanged() tells each
// change. Used on the main thread; only isEnabled() may wait for the bus.
class AccessibilityPermission : public QObject
{
    Q_OBJECT

public:
    AccessibilityPermission() = default;
    ~AccessibilityPermission() override = default;
    AccessibilityPermission(const AccessibilityPermission&) = delete;
    AccessibilityPermission& operator=(const AccessibilityPermission&) = delete;

    // True when accessibility is turned on for this session; false when it is off or the bus is missing.
    // Asks the bus and may wait for it briefly (the backend bounds the wait).
    virtual bool isEnabled() const = 0;
    // The flag as last heard, without asking the bus: never blocks, so views may read it on every
    // repaint. Kept current by the bus's change notices and by refresh(); false until the first answer.
    virtual bool lastKnownEnabled() const = 0;
    // Asks the bus for the flag again and returns at once; lastKnownEnabled() takes the answer when
    // it comes. A question still open makes this do nothing.
    virtual void refresh() = 0;
    // Asks the user to turn accessibility on and returns at once; isEnabled() tells the outcome later.
    virtual void prompt() = 0;

signals:
    // lastKnownEnabled() changed to `enabled`. Emitted on the main thread.
    void enabledChanged(bool enabled);
};

} // namespace sayloft
