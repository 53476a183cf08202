#pragma once

#include "Geometry.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

struct wl_buffer;
struct wl_pointer;
struct wl_proxy;
struct wl_surface;

namespace sayloft {

class WlrootsConnection;

// A fully transparent overlay above every window on each monitor, shown for a moment on a
// wlroots compositor to learn where the pointer is: the compositor tells the overlay where the
// pointer enters it. It takes no keyboard focus and draws nothing, and while it is up the pointer
// can be hidden, so that a copy of the screen shows what lies under the pointer. It goes when
// destroyed, and the pointer goes back to the window under it.
class WlrootsOverlay
{
public:
    // How long the pointer has to enter the overlay once it is asked to show: it enters as soon as
    // the compositor has shown the overlay, which on a busy machine takes a good part of a second.
    static constexpr int kEntryTimeoutMs = 1000;
    // How long the compositor has, once the overlay goes, to take the pointer back to the window
    // under it, whatever time the copy took.
    static constexpr int kGiveBackTimeoutMs = 1000;

    // Shows the overlay and waits, up to kEntryTimeoutMs and within the connection's deadline, for
    // the pointer to enter it; nothing is shown without a layer shell or a pointer. `connection`
    // must outlive this object.
    explicit WlrootsOverlay(WlrootsConnection& connection);
    ~WlrootsOverlay();
    WlrootsOverlay(const WlrootsOverlay&) = delete;
    WlrootsOverlay& operator=(const WlrootsOverlay&) = delete;

    // The pointer in the compositor's logical points; nothing when it did not enter in time.
    std::optional<ScreenPoint> pointer() const { return m_point; }
    // Hides the pointer while the overlay is up; nothing happens when it did not enter.
    void hidePointer();

    // The row length and byte size of a picture of `width` × `height` four-byte pixels, as the
    // compositor's configure asks for it; nothing for a side of 0 or beyond kLargestMonitorSide,
    // which no monitor has and whose size would not fit the shared memory's 32-bit fields.
    struct BufferLayout
    {
        std::int32_t stride = 0;
        std::int32_t size = 0;

        bool operator==(const BufferLayout&) const = default;
    };
    static std::optional<BufferLayout> bufferLayout(std::uint32_t width, std::uint32_t height);

    struct Surface
    {
        WlrootsOverlay* owner = nullptr;
        std::size_t monitor = 0;
        wl_surface* surface = nullptr;
        wl_proxy* layer = nullptr;
        wl_buffer* buffer = nullptr;
    };

private:
    static void onConfigure(
        void* data, wl_proxy* layer, std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    static void onClosed(void* data, wl_proxy* layer);
    static void onEnter(
        void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, std::int32_t x, std::int32_t y);
    void show(Surface& surface);
    void fill(Surface& surface, std::uint32_t width, std::uint32_t height);

    WlrootsConnection& m_connection;
    std::vector<Surface> m_surfaces;
    wl_pointer* m_wlPointer = nullptr;
    std::optional<ScreenPoint> m_point;
    std::uint32_t m_enterSerial = 0;
    bool m_closed = false; // the compositor took a surface away
};

} // namespace sayloft
