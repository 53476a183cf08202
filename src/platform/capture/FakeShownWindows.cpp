/*
 * Answers which scripted window lies under a point by scanning front to back and returning the
 * first whose bounds contain it, counting every question under the mutex.
 */
#include "capture/FakeShownWindows.h"

namespace sayloft {

std::optional<WindowListEntry> FakeShownWindows::windowAt(ScreenPoint point)
{
    const std::lock_guard lock(m_mutex);
    ++m_questions;
    for (const WindowListEntry& window : m_windows) {
        if (window.bounds.contains(point))
            return window;
    }
    return std::nullopt;
}

void FakeShownWindows::setWindows(std::vector<WindowListEntry> frontToBack)
{
    const std::lock_guard lock(m_mutex);
    m_windows = std::move(frontToBack);
}

int FakeShownWindows::questions() const
{
    const std::lock_guard lock(m_mutex);
    return m_questions;
}

} // namespace sayloft
