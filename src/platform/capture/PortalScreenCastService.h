#pragma once

#include "capture/ConsentRelay.h"
#include "capture/ScreenCastService.h"

#include <QString>
#include <QThread>

#include <functional>
#include <mutex>

namespace sayloft {

// The desktop portal's ScreenCast interface: CreateSession, SelectSources (one monitor, the pointer
// as metadata where the desktop offers it, a grant kept until revoked, restored from the token
// given), Start, then OpenPipeWireRemote. Replies are heard on a thread of this object's own, over
// a bus connection of its own, and only from the portal's owner; open() and close() block any
// other thread, open() up to the time-out (the user's answer to a consent dialog included). One
// session at a time. Owned by the application's composition root.
class PortalScreenCastService final : public ScreenCastService
{
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";
    static constexpr std::uint32_t kMonitorSource = 1;
    static constexpr std::uint32_t kCursorMetadata = 4;
    static constexpr std::uint32_t kPersistUntilRevoked = 2;
    // How long opening may take, the user's answer to the desktop's dialog included.
    static constexpr int kDefaultTimeoutMs = 120000;
    // An opening that has not been answered after this long waits for the user's consent.
    static constexpr int kConsentGraceMs = 1000;

    // `busAddress` empty: the session bus.
    explicit PortalScreenCastService(QString busAddress = {}, int timeoutMs = kDefaultTimeoutMs);
    ~PortalScreenCastService() override;

    std::optional<bool> offersCursorMetadata() override;
    std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) override;
    void close() override;
    void cancelOpening() override;
    void setConsentObserver(ConsentObserver observer) override;

private:
    class Worker;

    int m_timeoutMs;
    std::mutex m_mutex; // one opening or closing at a time
    std::mutex m_openingMutex;
    std::function<void()> m_endOpening; // ends the open() that waits now; guarded by m_openingMutex
    ConsentRelay m_consent;
    QThread m_thread;
    Worker* m_worker; // lives on m_thread, which deletes it when it finishes
};

} // namespace sayloft
