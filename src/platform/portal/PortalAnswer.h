#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace sayloft {

// One answer that a portal backend's own thread gives a caller waiting for it: the first answer
// counts, and the caller may give up at its time-out while that thread goes on, so both hold it
// through a std::shared_ptr. Any thread.
template <typename T> class PortalAnswer
{
public:
    // Keeps `value` unless an answer came before.
    void finish(T value)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_value)
                return;
            m_value = std::move(value);
        }
        m_done.notify_all();
    }

    // The answer, or nothing after `timeoutMs`.
    std::optional<T> take(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_value.has_value(); });
        return m_value;
    }

    // The answer, however long it takes: for one that comes within bounds of its own.
    T wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_value.has_value(); });
        return *m_value;
    }

    // The answer, or nothing after `timeoutMs`. Without one after `graceMs`, the desktop is taken to
    // be asking the user: `tellConsent` hears true then, and false when the wait ends.
    std::optional<T> takeAskingConsent(int graceMs, int timeoutMs, const std::function<void(bool waiting)>& tellConsent)
    {
        const int grace = std::min(graceMs, timeoutMs);
        std::optional<T> value = take(grace);
        if (!value) {
            tellConsent(true);
            value = take(timeoutMs - grace);
            tellConsent(false);
        }
        return value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<T> m_value;
};

} // namespace sayloft
