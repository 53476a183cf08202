#pragma once

#include "capture/ScreenCastService.h"
#include "capture/ScreenFrameSource.h"

#include <chrono>
#include <mutex>
#include <string>

namespace sayloft {

// The monitor of a wlroots desktop (sway and its kin) copied by the compositor itself, one frame
// each time a reading asks, in place of a screen-cast stream: the desktop portal's stream there is
// the same copy carried through PipeWire, does not say where the pointer is, and before
// xdg-desktop-portal-wlr 0.8 carries nothing where the compositor draws without a GPU. Each copy is
// taken while an overlay (WlrootsOverlay) holds the pointer, which tells where the pointer is and
// keeps it out of the picture. The compositor lets its own clients copy the screen, so nobody is
// asked; nothing is copied while no reading asks; frames stay in memory. It stands in for both
// halves of a stream: as the service it "opens" the monitor the pointer is on (else the first), with
// no restore token; as the frame source it copies that monitor when asked for the pointer, and the
// frame asked for next (within kFreshCopyMs) is that same copy, so a reading shows the overlay once.
// Any thread: every copy has a Wayland connection of its own.
class WlrootsScreenCopy final : public ScreenCastService, public ScreenFrameSource
{
public:
    // How long one copy may take, from connecting to the last pixel.
    static constexpr int kTimeoutMs = 2000;
    // How long a copy made for the pointer serves as the frame asked for after it.
    static constexpr int kFreshCopyMs = 1000;

    // `display`: the compositor's socket; empty for the session's (WAYLAND_DISPLAY).
    explicit WlrootsScreenCopy(std::string display = {});

    // Whether the compositor copies its monitors and shows overlays for the pointer to be found:
    // what reading at the pointer needs of a wlroots desktop. Asks nothing of the user.
    static bool offersScreenAndPointer(const std::string& display = {});

    // ScreenCastService
    std::optional<bool> offersCursorMetadata() override { return false; }
    std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) override;
    void close() override {}
    void cancelOpening() override {}
    void setConsentObserver(ConsentObserver) override {}

    // ScreenFrameSource: `node` is the monitor's number from open(); `fd` is unused (-1).
    std::optional<CaptureError> start(int fd, std::uint32_t node) override;
    void stop() override;
    bool waitForFrame(int timeoutMs) override;
    std::optional<ScreenFrame> latestFrame() override;
    // The pointer as a new copy shows it, in its pixels: the copy is kept for the frame asked for next.
    std::optional<ScreenPoint> latestPointer() override;
    std::optional<FrameSize> streamingSize() override;
    std::string progress() override;

private:
    bool isPendingFreshLocked() const;
    // Copies the monitor into m_pending; false when the compositor copied nothing.
    bool keepNewCopyLocked();

    std::string m_display;
    std::mutex m_mutex;
    bool m_started = false;
    std::uint32_t m_monitor = 0;
    std::optional<ScreenFrame> m_pending; // the newest copy, until a frame is asked for
    std::optional<std::chrono::steady_clock::time_point> m_pendingAt;
    std::optional<FrameSize> m_size;
    std::string m_progress;
};

} // namespace sayloft
