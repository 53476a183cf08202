#pragma once

#include "capture/ShownWindows.h"

#include <mutex>
#include <vector>

namespace sayloft {

// Windows as a test scripts them, front to back; records what was asked. Any thread.
class FakeShownWindows final : public ShownWindows
{
public:
    std::optional<WindowListEntry> windowAt(ScreenPoint point) override;

    void setWindows(std::vector<WindowListEntry> frontToBack);
    int questions() const;

private:
    mutable std::mutex m_mutex;
    std::vector<WindowListEntry> m_windows;
    int m_questions = 0;
};

} // namespace sayloft
