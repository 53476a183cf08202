/*
 * Scripts a screen-cast portal for tests, with every field behind one mutex. open() records each
 * restore token and, while held, parks on a condition variable, telling the consent relay before
 * and after the wait. release() clears the hold and cancelOpening() raises a round counter; both
 * wake every waiter, and each waiter compares the round it started with against the current one to
 * tell a cancellation from a release. After any wait, a scripted error wins over a scripted grant,
 * and the default grant's token counts the recorded openings.
 */
#include "capture/FakeScreenCastService.h"

namespace sayloft {

std::optional<bool> FakeScreenCastService::offersCursorMetadata()
{
    const std::lock_guard lock(m_mutex);
    return m_offers;
}

std::variant<ScreenCastGrant, CaptureError> FakeScreenCastService::open(std::string restoreToken)
{
    std::unique_lock lock(m_mutex);
    m_openedWith.push_back(std::move(restoreToken));
    if (m_held) {
        ++m_waiting;
        const std::uint64_t round = m_cancelRound;
        // The mutex is let go around each telling, so an observer that calls back into this
        // service, for instance cancelOpening(), cannot deadlock on it.
        lock.unlock();
        m_consent.tell(true);
        lock.lock();
        m_released.wait(lock, [&] { return !m_held || m_cancelRound != round; });
        --m_waiting;
        // If release() and cancelOpening() both came during the wait, the changed round makes this
        // opening count as cancelled.
        const bool cancelled = m_cancelRound != round;
        lock.unlock();
        m_consent.tell(false);
        lock.lock();
        if (cancelled)
            return CaptureError::CaptureFailed;
    }
    if (m_error)
        return *m_error;
    m_open = true;
    if (m_grant)
        return *m_grant;
    // Example: with nothing scripted, the third open() call answers fd -1, node 1, cursor
    // metadata, and the token "token-3".
    return ScreenCastGrant { -1, 1, std::nullopt, true, "token-" + std::to_string(m_openedWith.size()) };
}

void FakeScreenCastService::close()
{
    const std::lock_guard lock(m_mutex);
    // Only a close() that ends an open session counts, so repeated calls after one opening count
    // once.
    if (m_open)
        ++m_closeCalls;
    m_open = false;
}

void FakeScreenCastService::cancelOpening()
{
    {
        const std::lock_guard lock(m_mutex);
        // With nobody waiting, nothing is counted and the round stays, so a later opening is not
        // cancelled in advance.
        if (m_waiting == 0)
            return;
        m_cancelled += m_waiting;
        // Every current waiter saw the old round, so all of them end as cancelled.
        ++m_cancelRound;
    }
    m_released.notify_all();
}

void FakeScreenCastService::setConsentObserver(ConsentObserver observer)
{
    m_consent.setObserver(std::move(observer));
}

void FakeScreenCastService::hold()
{
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeScreenCastService::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

int FakeScreenCastService::waitingOpenings() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

int FakeScreenCastService::cancelledOpenings() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void FakeScreenCastService::setOffersCursorMetadata(std::optional<bool> offers)
{
    const std::lock_guard lock(m_mutex);
    m_offers = offers;
}

void FakeScreenCastService::setGrant(ScreenCastGrant grant)
{
    const std::lock_guard lock(m_mutex);
    m_grant = std::move(grant);
}

void FakeScreenCastService::setError(std::optional<CaptureError> error)
{
    const std::lock_guard lock(m_mutex);
    m_error = error;
}

std::vector<std::string> FakeScreenCastService::openedWith() const
{
    const std::lock_guard lock(m_mutex);
    return m_openedWith;
}

int FakeScreenCastService::closeCalls() const
{
    const std::lock_guard lock(m_mutex);
    return m_closeCalls;
}

bool FakeScreenCastService::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_open;
}

} // namespace sayloft
