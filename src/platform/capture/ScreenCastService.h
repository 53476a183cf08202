#pragma once

#include "Geometry.h"
#include "capture/WindowCapture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace sayloft {

// What the desktop granted for one screen-cast session: the PipeWire remote to read the stream
// from, the stream's node, where the monitor lies in the compositor's space, whether the stream
// carries the pointer as metadata, and the token that restores this grant next time without asking.
struct ScreenCastGrant
{
    int fd = -1; // the PipeWire remote; whoever takes the grant owns it
    std::uint32_t node = 0;
    std::optional<ScreenRect> area; // absent when the desktop does not say
    bool cursorMetadata = false;
    std::string restoreToken; // empty when the desktop gave none
};

// The desktop's screen-cast service: one session at a time showing one monitor, asked with a
// restore token so that a consent given once holds. open() blocks until the desktop answers, the
// user's answer to its dialog included, or up to the backend's time-out (or until cancelOpening());
// any thread but the backend's own. Owned by ScreenCastSession's owner.
class ScreenCastService
{
public:
    ScreenCastService() = default;
    virtual ~ScreenCastService() = default;
    ScreenCastService(const ScreenCastService&) = delete;
    ScreenCastService& operator=(const ScreenCastService&) = delete;

    // Whether the desktop's screen-cast service can report the pointer as metadata beside the
    // pixels; nothing when there is no such service. Asks nothing of the user; blocks for one round trip.
    virtual std::optional<bool> offersCursorMetadata() = 0;
    // Opens a session for one monitor, restoring `restoreToken`'s grant when not empty.
    // DisplayUnavailable without a screen-cast service, PermissionDenied when the user refused,
    // CaptureFailed for anything else (no stream, no remote, no answer in time).
    virtual std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) = 0;
    // Ends the open session; nothing happens without one.
    virtual void close() = 0;
    // Ends an open() that waits now (it answers CaptureFailed at once) and withdraws its request
    // from the desktop, closing the desktop's dialog; nothing happens when none waits. Any thread,
    // without blocking.
    virtual void cancelOpening() = 0;
    // Told true when an open() begins to wait for the user's answer to the desktop's dialog, and
    // false when that wait ends; called on the opening thread, never after it has been replaced
    // (empty: nobody is told).
    using ConsentObserver = std::function<void(bool waiting)>;
    virtual void setConsentObserver(ConsentObserver observer) = 0;
};

} // namespace sayloft
