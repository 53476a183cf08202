#include "KeyCommandOrder.h"

#include <utility>

namespace sayloft {

std::vector<KeyCommandOrder::Event> KeyCommandOrder::press(double at)
{
    const std::optional<double> early = std::exchange(m_earlyRelease, std::nullopt);
    if (early && at <= *early) {
        // The two raced: this press went down before the release that arrived first.
        return { { Transition::Press, at }, { Transition::Release, *early } };
    }
    if (m_downAt) {
        // A press that started before the one holding the key came late: it was let go already.
        if (at < *m_downAt)
            return {};
        m_downAt = at;
        return { { Transition::Release, at }, { Transition::Press, at } };
    }
    m_downAt = at;
    return { { Transition::Press, at } };
}

std::vector<KeyCommandOrder::Event> KeyCommandOrder::release(double at)
{
    if (m_downAt) {
        if (at < *m_downAt)
            return {};
        m_downAt.reset();
        return { { Transition::Release, at } };
    }
    m_earlyRelease = at;
    return {};
}

} // namespace sayloft
