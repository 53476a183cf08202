#pragma once

#include "capture/ScreenCastService.h"
#include "capture/ScreenFrameSource.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace sayloft {

// The monitor of a wlroots desktop (sway and its kin) copied by the compositor itself, one frame
// each time a reading asks, in place of a screen-cast stream: the desktop portal's stream there is
// the same copy carried through PipeWire, does not say where the pointer is, and before
// xdg-desktop-portal-wlr 0.8 carries nothing where the compositor draws without a GPU. Each copy is
// taken while an overlay (WlrootsOverlay) holds the pointer, which tells where the pointer is and
// keeps it out of the picture. The compositor lets its own clients copy the screen, so nobody is
// asked; nothing is copied while no reading asks; frames stay in memory. It stands in for both
// halves of a stream: as the service it "opens" the monitor the pointer is on (else the first), with
// no restore token, and copies it as the opening's first frame; as the frame source, asked for the
// pointer, it copies the monitor the pointer is on then (the one copied last where the pointer is not
// found), and asked for a frame, the monitor copied last. The frame asked for next (within
// kFreshCopyMs) is the copy already made, so a reading shows the overlay once.
// Each copy runs on a thread of its own, one at a time: asked for the pointer, it answers as soon
// as the overlay has told where the pointer is and the compositor the frame's size, while the
// compositor goes on copying (on a busy computer most of the time), so that a reading can ask the
// applications meanwhile; a frame asked for then waits for that copy.
// Any thread: every copy has a Wayland connection of its own.
class WlrootsScreenCopy final : public ScreenCastService, public ScreenFrameSource
{
public:
    // How long one copy may take, from connecting to the last pixel.
    static constexpr int kTimeoutMs = 2000;
    // How long a copy made for the pointer, or at the opening, serves as the frame asked for after it.
    static constexpr int kFreshCopyMs = 1000;

    // `display`: the compositor's socket; empty for the session's (WAYLAND_DISPLAY).
    explicit WlrootsScreenCopy(std::string display = {});
    // Waits for a copy under way to end.
    ~WlrootsScreenCopy() override;

    // A copy's pixels as the compositor wrote them (wl_shm `format`, rows `stride` bytes apart, the
    // bottom row first when `upsideDown`) in red, green, blue and alpha, opaque; nothing for a layout
    // other than the four 8-bit ones, or a size the rows cannot hold.
    static std::optional<RgbaImage> rgbaOf(
        std::uint32_t format, int width, int height, int stride, bool upsideDown, const std::uint8_t* pixels);

    // Whether the compositor copies its monitors and shows overlays for the pointer to be found:
    // what reading at the pointer needs of a wlroots desktop. Asks nothing of the user.
    static bool offersScreenAndPointer(const std::string& display = {});

    // ScreenCastService
    std::optional<bool> offersCursorMetadata() override { return false; }
    std::variant<ScreenCastGrant, CaptureError> open(std::string restoreToken) override;
    void close() override { }
    void cancelOpening() override { }
    void setConsentObserver(ConsentObserver) override { }

    // ScreenFrameSource: `node` is the monitor's number from open(); `fd` is unused (-1).
    std::optional<CaptureError> start(int fd, std::uint32_t node) override;
    // Waits for a copy under way to end, then lets the frames go.
    void stop() override;
    // A copy made within kFreshCopyMs, or one made now, within `timeoutMs` (and kTimeoutMs).
    bool waitForFrame(int timeoutMs) override;
    std::optional<ScreenFrame> latestFrame() override;
    // The pointer as a new copy shows it, in its pixels: the copy is kept for the frame asked for next.
    std::optional<ScreenPoint> latestPointer() override;
    std::optional<FrameSize> streamingSize() override;
    // The monitor's place in the compositor's logical points as the newest copy found it.
    std::optional<MonitorPlace> monitorPlace() override;
    std::string progress() override;

    // The shared memory the compositor copies into, kept from one copy to the next while the
    // monitor is shared: memory new to the process costs a fault per page, which on some machines
    // comes to tens of milliseconds a copy. Used by one copy at a time.
    struct PixelMemory
    {
        PixelMemory() = default;
        PixelMemory(const PixelMemory&) = delete;
        PixelMemory& operator=(const PixelMemory&) = delete;
        ~PixelMemory();
        // Whether it holds at least `bytes`, made anew (larger) where it did not.
        bool holds(std::size_t bytes);
        void release();

        int fd = -1;
        std::size_t size = 0;
    };

private:
    // One copy: the monitor copied and its place, and its frame or why there is none.
    struct Copied
    {
        bool offered = false; // whether the compositor copies its monitors at all
        std::uint32_t monitor = 0;
        ScreenRect area; // in the compositor's logical points
        std::variant<ScreenFrame, std::string> frame;
    };
    // What a copy knows before its pixels: the monitor, its place, the frame's size and where the
    // pointer lies in it (nothing where it did not enter the overlay or is on another monitor).
    struct Placed
    {
        std::uint32_t monitor = 0;
        ScreenRect area;
        FrameSize size;
        std::optional<ScreenPoint> pointer;
    };
    // Which monitor a copy is of: the one named, or the one the pointer is on (the one named where
    // the pointer is not found).
    enum class Target { Named, UnderPointer };
    // Copies a monitor within `budget`, telling `placed` once the compositor has said the frame's
    // size and `copied` (always, once) with the frame or why there is none, both before the
    // overlay goes: the pointer is given back to the windows after them.
    static void copyMonitor(const std::string& display, std::uint32_t monitor, Target target, PixelMemory& memory,
        std::chrono::milliseconds budget, const std::function<void(const Placed&)>& placed,
        const std::function<void(Copied)>& copied);

    struct KeptCopy
    {
        ScreenFrame frame;
        std::chrono::steady_clock::time_point at;
    };

    bool isKeptFreshLocked() const;
    // Starts a copy on a thread of its own, after the one before it has ended.
    void startCopyLocked(std::unique_lock<std::mutex>& lock, Target target, std::chrono::milliseconds budget);
    // Waits, up to `until`, for the copy under way to be delivered; whether none is under way.
    bool waitForCopyLocked(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until);
    // Keeps `copied` for the request that follows; false when it holds no frame.
    bool keepLocked(Copied copied);

    std::string m_display;
    std::mutex m_mutex;
    std::condition_variable m_changed; // a copy placed or delivered
    bool m_started = false;
    std::uint32_t m_monitor = 0;
    std::optional<KeptCopy> m_kept; // the newest copy, until a frame is asked for
    std::optional<FrameSize> m_size;
    std::optional<ScreenRect> m_area; // the monitor's, at the newest copy
    std::string m_progress;
    bool m_offered = false; // whether the compositor copied, or would have, at the newest copy
    std::thread m_copier; // the newest copy's; it uses m_memory alone until it ends
    bool m_copying = false; // a copy under way has not yet delivered its frame
    std::optional<std::optional<ScreenPoint>> m_placedPointer; // in the pixels of the copy under way, once told
    PixelMemory m_memory;
};

} // namespace sayloft
