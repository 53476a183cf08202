#pragma once

#include "capture/PointerLocator.h"

#include <atomic>
#include <mutex>

namespace sayloft {

// A pointer locator for tests: answers the scripted place and counts how often it was asked.
class FakePointerLocator final : public PointerLocator
{
public:
    bool isOffered() override { return m_offered; }
    std::optional<ScreenPoint> locate() override
    {
        ++m_calls;
        const std::lock_guard lock(m_mutex);
        return m_pointer;
    }

    void setOffered(bool offered) { m_offered = offered; }
    void setPointer(std::optional<ScreenPoint> pointer)
    {
        const std::lock_guard lock(m_mutex);
        m_pointer = pointer;
    }
    int calls() const { return m_calls; }

private:
    std::atomic<bool> m_offered = true;
    std::atomic<int> m_calls = 0;
    std::mutex m_mutex;
    std::optional<ScreenPoint> m_pointer;
};

} // namespace sayloft
