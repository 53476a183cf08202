#pragma once

#include "Geometry.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct wl_shm;

namespace sayloft {

// Larger than any monitor's side in pixels; a picture asked for or offered beyond it is a fault.
inline constexpr int kLargestMonitorSide = 16384;

// One short Wayland connection of Sayloft's own to a wlroots compositor (sway and its kin), with
// what is asked of it: the monitors and their places, the seat, shared memory, the layer shell, the
// screen copy and pointer devices of its own. Every wait on it ends by one deadline, so that a compositor that stops
// answering never holds a reading up. Made and dropped for each question, on one thread.
class WlrootsConnection
{
public:
    struct Monitor
    {
        wl_output* output = nullptr;
        wl_proxy* place = nullptr;
        ScreenRect area; // in the compositor's logical points; empty until the compositor says
    };

    // Connects to `display` (empty: the session's, WAYLAND_DISPLAY) and learns what the compositor
    // offers and where its monitors lie; everything must happen within `budget`.
    WlrootsConnection(const std::string& display, std::chrono::milliseconds budget);
    ~WlrootsConnection();
    WlrootsConnection(const WlrootsConnection&) = delete;
    WlrootsConnection& operator=(const WlrootsConnection&) = delete;

    // Whether the compositor answered and offered its globals in time.
    bool isReady() const { return m_ready; }
    // Waits for the compositor's next events and handles them; false at the deadline (or at `until`,
    // when that is sooner) or on an error.
    bool waitForEvents(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
    // Waits until the compositor has handled every request sent so far; false at the deadline.
    bool roundtrip();
    // The same, for requests that must reach the compositor before the connection ends (it drops
    // what a client that hung up sent last): waits up to `budget` from now, even past the deadline.
    bool roundtripWithin(std::chrono::milliseconds budget);

    wl_display* display() const { return m_display; }
    wl_compositor* compositor() const { return m_compositor; }
    wl_shm* shm() const { return m_shm; }
    wl_seat* seat() const { return m_seat; }
    bool hasPointer() const; // whether the seat has a pointer device
    // Whether the compositor can show an overlay above every window (WlrootsOverlay).
    bool offersOverlays() const;
    wl_proxy* layerShell() const { return m_layerShell; }
    wl_proxy* screenCopy() const { return m_screenCopy; }
    wl_proxy* virtualPointers() const { return m_virtualPointers; }
    const std::vector<std::unique_ptr<Monitor>>& monitors() const { return m_monitors; }

private:
    static void onGlobal(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);

    wl_display* m_display = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    wl_seat* m_seat = nullptr;
    std::uint32_t m_capabilities = 0;
    wl_proxy* m_layerShell = nullptr;
    wl_proxy* m_screenCopy = nullptr;
    wl_proxy* m_virtualPointers = nullptr;
    wl_proxy* m_outputPlaces = nullptr;
    std::vector<std::unique_ptr<Monitor>> m_monitors;
    bool m_ready = false;
};

// A file in memory of `size` zero bytes, for a buffer the compositor reads or writes; -1 when none.
int sharedMemoryFile(std::size_t size);

} // namespace sayloft
