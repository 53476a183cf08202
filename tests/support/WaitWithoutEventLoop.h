#pragma once

#include <chrono>
#include <thread>

namespace sayloft::test {

// Waits for `condition`, set by another thread, without turning the event loop, as a main thread
// kept busy would; false once the bound (there only to catch a hang) is up.
template <typename Condition> bool waitWithoutEventLoop(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace sayloft::test
