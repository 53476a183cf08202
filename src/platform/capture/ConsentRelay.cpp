/*
 * Keeps the observer behind one mutex, so a replacement waits until any telling in progress has
 * finished.
 */
#include "capture/ConsentRelay.h"

namespace sayloft {

void ConsentRelay::setObserver(Observer observer)
{
    const std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void ConsentRelay::tell(bool waiting)
{
    const std::lock_guard lock(m_mutex);
    if (m_observer)
        m_observer(waiting);
}

} // namespace sayloft
