#pragma once

#include "capture/ScreenCastService.h"

#include <mutex>
#include <string>
#include <vector>

namespace sayloft {

// A screen-cast service for tests: each open() answers the scripted grant (a fresh token per
// opening unless scripted) or error, and records the token it was asked with. Grants carry fd -1.
// Any thread.
class FakeScreenCastService final : public ScreenCastService
{
public:
    std::optional<bool> offersCursorMetadata() override;
    std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) override;
    void close() override;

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
    std::optional<bool> m_offers = true;
    std::optional<ScreenCastGrant> m_grant;
    std::optional<CaptureError> m_error;
    std::vector<std::string> m_openedWith;
    int m_closeCalls = 0;
    bool m_open = false;
};

} // namespace sayloft
