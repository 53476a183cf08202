#pragma once

#include <cstdint>
#include <optional>

namespace sayloft {

// Places key events stamped by another process (the X server, the desktop's shortcuts portal) on the
// uptime clock. The sender stamps each event with its own millisecond clock, taken here in its low
// 32 bits, which wrap every 49.7 days and may count from anywhere; an event is read at or after it
// happened, so the smallest gap yet seen between reading and stamp is the best guess of how the two
// clocks differ. A key's press and release then keep the time between them that the user gave
// them, even when this program reads them late. A value kept by a shortcuts backend for its
// connection, on the thread that reads it.
class KeyEventTimes
{
public:
    // How much earlier than its reading an event is ever placed: a guess gone stale (a server
    // whose clock runs slower than ours) can misplace events by no more.
    static constexpr double kMostLate = 1.0;

    // The uptime (seconds) at which the event stamped `serverTime` happened, given that it was
    // read at `readAt` (seconds of uptime). Events are given in the order they are read.
    double place(std::uint32_t serverTime, double readAt);

private:
    std::optional<std::uint32_t> m_lastStamp;
    std::int64_t m_serverMs = 0; // the last stamp, unwrapped
    std::optional<double> m_offset; // uptime − server time, in seconds
};

} // namespace sayloft
