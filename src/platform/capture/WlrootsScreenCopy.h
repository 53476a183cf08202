#pragma once

#include "capture/ScreenCastService.h"
#include "capture/ScreenFrameSource.h"

#include <mutex>
#include <string>

namespace sayloft {

class PointerLocator;

// The monitor of a wlroots desktop (sway and its kin) copied by the compositor itself, one frame
// each time a reading asks, in place of a screen-cast stream: the desktop portal's stream there is
// the same copy carried through PipeWire, and before xdg-desktop-portal-wlr 0.8 it carries nothing
// where the compositor draws without a GPU. The compositor lets its own clients copy the screen, so
// nobody is asked; nothing is copied while no reading asks; frames stay in memory. It stands in for
// both halves of a stream: as the service it "opens" the monitor the pointer is on (else the first),
// with no restore token and no pointer in the frames; as the frame source it copies that monitor at
// each request (the first copy, made as the session opens, serves the request that follows it).
// Any thread: every copy has a Wayland connection of its own.
class WlrootsScreenCopy final : public ScreenCastService, public ScreenFrameSource
{
public:
    // How long one copy may take, from connecting to the last pixel.
    static constexpr int kTimeoutMs = 2000;

    // `locator` (may be null) tells which monitor the pointer is on, and must outlive this object;
    // `display` is the compositor's socket, empty for the session's (WAYLAND_DISPLAY).
    explicit WlrootsScreenCopy(PointerLocator* locator, std::string display = {});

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
    std::optional<ScreenPoint> latestPointer() override { return std::nullopt; }
    std::optional<FrameSize> streamingSize() override;
    std::string progress() override;

private:
    std::optional<RgbaImage> copyLocked();

    PointerLocator* m_locator;
    std::string m_display;
    std::mutex m_mutex;
    bool m_started = false;
    std::uint32_t m_monitor = 0;
    std::optional<RgbaImage> m_pending; // copied as the session opened, for its first request
    std::optional<FrameSize> m_size;
    std::string m_progress;
};

} // namespace sayloft
