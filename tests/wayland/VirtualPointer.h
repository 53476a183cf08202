#pragma once

#include <memory>

struct wl_display;
struct wl_proxy;

namespace sayloft::test {

// A pointer device of the test's own on a wlroots compositor, whose headless seat has none: while
// it lives, the seat has a pointer (placed with `swaymsg seat - cursor set X Y`) and the windows
// under it are told where it is.
class VirtualPointer
{
public:
    // Connects to the session's compositor (WAYLAND_DISPLAY).
    VirtualPointer();
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Whether the compositor made the device.
    bool isReady() const { return m_pointer != nullptr; }

private:
    wl_display* m_display = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_pointer = nullptr;
};

} // namespace sayloft::test
