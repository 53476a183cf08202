#pragma once

#include "capture/ConsentRelay.h"
#include "capture/ScreenCastService.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace sayloft {

// A screen-cast service for tests: each open() answers the scripted grant (a fresh token per
// opening unless scripted) or error, and records the token it was asked with. Grants carry fd -1.
// Held, open() waits as for the user's answer (telling the consent observer) until released or
// cancelled. Any thread.
class FakeScreenCastService final : public ScreenCastService
{
public:
    std::optional<bool> offersCursorMetadata() override;
    std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) override;
    void close() override;
    void cancelOpening() override;
    void setConsentObserver(ConsentObserver observer) override;

    // While held, each open() waits until release() or cancelOpening(); release() also lets the
    // openings that wait now go on.
    void hold();
    void release();
    // How many open() calls wait now; how many openings cancelOpening() ended.
    int waitingOpenings() const;
    int cancelledOpenings() const;
    // Nothing: no service. Default true.
    void setOffersCursorMetadata(std::optional<bool> offers);
    // What open() answers; by default a grant of node 1 with cursor metadata and the token "token-N"
    // for the Nth opening.
    void setGrant(ScreenCastGrant grant);
    void setError(std::optional<CaptureError> error);

    // The token of each open() call, in order; and how many sessions were closed.
    std::vector<std::string> openedWith() const;
    int closeCalls() const;
    bool isOpen() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    int m_waiting = 0;
    int m_cancelled = 0;
    std::uint64_t m_cancelRound = 0; // raised by each cancelOpening() that ends waiting openings
    ConsentRelay m_consent;
    std::optional<bool> m_offers = true;
    std::optional<ScreenCastGrant> m_grant;
    std::optional<CaptureError> m_error;
    std::vector<std::string> m_openedWith;
    int m_closeCalls = 0;
    bool m_open = false;
};

} // namespace sayloft
