#include "hotkeys/KeyEventTimes.h"

#include <algorithm>

namespace sayloft {

double KeyEventTimes::place(std::uint32_t serverTime, double readAt)
{
    // The difference of two stamps modulo 2^32 is the step between them across a wrap; a stamp
    // slightly older than the last (events of another kind stamped earlier) steps back.
    if (m_lastStamp)
        m_serverMs += std::int32_t(serverTime - *m_lastStamp);
    else
        m_serverMs = serverTime;
    m_lastStamp = serverTime;

    const double server = double(m_serverMs) / 1000.0;
    const double offset = readAt - server;
    if (!m_offset || offset < *m_offset)
        m_offset = offset;
    return std::clamp(server + *m_offset, readAt - kMostLate, readAt);
}

} // namespace sayloft
