#include "shell/AccessibilityRelaunch.h"

#include "ax/AccessibilityPermission.h"

namespace sayloft {

AccessibilityRelaunch::AccessibilityRelaunch(AccessibilityPermission& permission, bool enabledAtStart,
    std::function<bool()> readingRuns, std::function<void()> relaunch, QObject* parent)
    : QObject(parent)
    , m_readingRuns(std::move(readingRuns))
    , m_relaunch(std::move(relaunch))
    , m_wasOff(!enabledAtStart)
{
    connect(&permission, &AccessibilityPermission::enabledChanged, this, &AccessibilityRelaunch::enabledChanged);
}

void AccessibilityRelaunch::enabledChanged(bool enabled)
{
    if (!enabled) {
        // A new copy now would meet the same bus: the next time it comes on is the time.
        m_wasOff = true;
        m_due = false;
        return;
    }
    // The first answer of a bus that was on from the start says nothing new.
    if (!m_wasOff || m_done) {
        return;
    }
    m_due = true;
    relaunchUnlessReading();
}

void AccessibilityRelaunch::readingChanged()
{
    if (m_due) {
        relaunchUnlessReading();
    }
}

void AccessibilityRelaunch::relaunchUnlessReading()
{
    if (m_done || (m_readingRuns && m_readingRuns())) {
        return;
    }
    m_done = true;
    if (m_relaunch) {
        m_relaunch();
    }
}

} // namespace sayloft
