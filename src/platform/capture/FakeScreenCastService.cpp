#include "capture/FakeScreenCastService.h"

namespace sayloft {

std::optional<bool> FakeScreenCastService::offersCursorMetadata()
{
    const std::lock_guard lock(m_mutex);
    return m_offers;
}

std::variant<ScreenCastGrant, CaptureError> FakeScreenCastService::open(std::string restoreToken)
{
    const std::lock_guard lock(m_mutex);
    m_openedWith.push_back(std::move(restoreToken));
    if (m_error)
        return *m_error;
    m_open = true;
    if (m_grant)
        return *m_grant;
    return ScreenCastGrant { -1, 1, std::nullopt, true, "token-" + std::to_string(m_openedWith.size()) };
}

void FakeScreenCastService::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_open)
        ++m_closeCalls;
    m_open = false;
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
