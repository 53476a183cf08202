#pragma once

#include <wayland-client-core.h>

#include <cstdint>

namespace sayloft::wlroots {

// The protocols Sayloft speaks with wlroots compositors beyond Wayland's core, described as their
// messages go over the wire: Debian ships no description of the wlroots protocols to generate these
// from. Each is bound at version 1, and only the messages below are ever sent or received.

// The layer shell: a surface shown above every window, here the pointer's transparent overlay.
extern const wl_interface kLayerShell; // zwlr_layer_shell_v1
extern const wl_interface kLayerSurface; // zwlr_layer_surface_v1
constexpr std::uint32_t kGetLayerSurface = 0; // new surface, wl_surface, wl_output (or none), layer, namespace
constexpr std::uint32_t kSetAnchor = 1;
constexpr std::uint32_t kSetExclusiveZone = 2;
constexpr std::uint32_t kSetKeyboardInteractivity = 4;
constexpr std::uint32_t kAckConfigure = 6;
constexpr std::uint32_t kDestroyLayerSurface = 7;
constexpr std::uint32_t kOverlayLayer = 3;
constexpr std::uint32_t kAnchorEveryEdge = 1 | 2 | 4 | 8; // top, bottom, left, right
constexpr std::int32_t kOverEverything = -1; // an exclusive zone that moves for no panel
constexpr std::uint32_t kNoKeyboard = 0;

// Events of a layer surface, in order.
struct LayerSurfaceListener
{
    void (*configure)(void* data, wl_proxy* surface, std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void (*closed)(void* data, wl_proxy* surface);
};

// The monitors' places in the compositor's space, in logical points.
extern const wl_interface kOutputPlaces; // zxdg_output_manager_v1
extern const wl_interface kOutputPlace; // zxdg_output_v1
constexpr std::uint32_t kDestroyOutputPlaces = 0;
constexpr std::uint32_t kGetOutputPlace = 1; // new place, wl_output
constexpr std::uint32_t kDestroyOutputPlace = 0;

struct OutputPlaceListener
{
    void (*logicalPosition)(void* data, wl_proxy* place, std::int32_t x, std::int32_t y);
    void (*logicalSize)(void* data, wl_proxy* place, std::int32_t width, std::int32_t height);
    void (*done)(void* data, wl_proxy* place);
};

// The screen copy: one frame of a monitor copied into a buffer of the client's.
extern const wl_interface kScreenCopy; // zwlr_screencopy_manager_v1
extern const wl_interface kScreenCopyFrame; // zwlr_screencopy_frame_v1
constexpr std::uint32_t kCaptureOutput = 0; // new frame, overlay_cursor, wl_output
constexpr std::uint32_t kDestroyScreenCopy = 2;
constexpr std::uint32_t kCopyFrame = 0; // wl_buffer
constexpr std::uint32_t kDestroyFrame = 1;
constexpr std::uint32_t kFrameYInvert = 1;

struct ScreenCopyFrameListener
{
    void (*buffer)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width, std::uint32_t height,
        std::uint32_t stride);
    void (*flags)(void* data, wl_proxy* frame, std::uint32_t flags);
    void (*ready)(void* data, wl_proxy* frame, std::uint32_t secondsHigh, std::uint32_t secondsLow,
        std::uint32_t nanoseconds);
    void (*failed)(void* data, wl_proxy* frame);
};

// A pointer device of the client's own: its motion has the compositor tell the window under the
// pointer where the pointer is again.
extern const wl_interface kVirtualPointers; // zwlr_virtual_pointer_manager_v1
extern const wl_interface kVirtualPointer; // zwlr_virtual_pointer_v1
constexpr std::uint32_t kCreateVirtualPointer = 0; // seat (or none), new pointer
constexpr std::uint32_t kDestroyVirtualPointers = 1;
constexpr std::uint32_t kPointerMotion = 0; // time, dx, dy
constexpr std::uint32_t kPointerFrame = 4;
constexpr std::uint32_t kDestroyVirtualPointer = 8;

// Adds `listener` (one of the listeners above) to `proxy`.
template <typename Listener>
void listen(wl_proxy* proxy, const Listener& listener, void* data)
{
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

} // namespace sayloft::wlroots
