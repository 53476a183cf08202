#pragma once

#include <QObject>

#include <functional>

namespace sayloft {

class AccessibilityPermission;

// Decides when the program starts again in place because accessibility came on while it ran: the
// toolkit puts the program's own windows on the accessibility bus only when the program starts, so
// after the setup guide's "Turn On", or after the accessibility bus comes back, the practice
// paragraph could only be read from the window's image. Accessibility counts as coming on when the
// flag turns on after it was off, at start or since; the relaunch then runs once no reading is
// under way, and at most once. Main thread; owned by the application delegate.
class AccessibilityRelaunch : public QObject
{
    Q_OBJECT

public:
    // `enabledAtStart`: what the start-up found. `readingRuns`: whether a reading is under way.
    // `relaunch`: starts the new copy and ends this one.
    AccessibilityRelaunch(AccessibilityPermission& permission, bool enabledAtStart, std::function<bool()> readingRuns,
        std::function<void()> relaunch, QObject* parent = nullptr);

    // A reading's state changed: a relaunch that waited for the reading to end runs now.
    void readingChanged();
    // Accessibility came on and the relaunch waits for the reading to end.
    bool isWaiting() const { return m_due && !m_done; }

private:
    void enabledChanged(bool enabled);
    void relaunchUnlessReading();

    std::function<bool()> m_readingRuns;
    std::function<void()> m_relaunch;
    bool m_wasOff;
    bool m_due = false;
    bool m_done = false;
};

} // namespace sayloft
