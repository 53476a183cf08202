#include "capture/WlrootsOverlay.h"

#include "capture/WlrootsConnection.h"
#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

#include <limits>

#include <unistd.h>

namespace sayloft {

WlrootsOverlay::WlrootsOverlay(WlrootsConnection& connection)
    : m_connection(connection)
{
    if (!connection.offersOverlays() || !connection.hasPointer())
        return;
    // Only the pointer's entry matters; a seat bound at version 1 sends no events past the first
    // five, and the rest stay empty whatever this libwayland's listener holds.
    static const wl_pointer_listener pointerListener = [] {
        wl_pointer_listener listener {};
        listener.enter = &WlrootsOverlay::onEnter;
        listener.leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {};
        listener.motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {};
        listener.button = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {};
        listener.axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {};
        return listener;
    }();
    m_wlPointer = wl_seat_get_pointer(connection.seat());
    wl_pointer_add_listener(m_wlPointer, &pointerListener, this);
    m_surfaces.resize(connection.monitors().size());
    for (std::size_t i = 0; i < m_surfaces.size(); ++i) {
        m_surfaces[i].owner = this;
        m_surfaces[i].monitor = i;
        show(m_surfaces[i]);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEntryTimeoutMs);
    while (!m_point && !m_closed && connection.waitForEvents(until)) { }
}

WlrootsOverlay::~WlrootsOverlay()
{
    for (Surface& surface : m_surfaces) {
        if (surface.layer)
            wl_proxy_marshal_flags(surface.layer, wlroots::kDestroyLayerSurface, nullptr,
                wl_proxy_get_version(surface.layer), WL_MARSHAL_FLAG_DESTROY);
        if (surface.surface)
            wl_surface_destroy(surface.surface);
        if (surface.buffer)
            wl_buffer_destroy(surface.buffer);
    }
    if (m_wlPointer)
        wl_pointer_destroy(m_wlPointer);
    if (m_surfaces.empty())
        return;
    // The compositor may leave the pointer with no window once the overlay is gone: the window under
    // it would not know the pointer is back, nor show its own pointer image (hidden above) until the
    // user moves it, and would lose the next click. A motion of nothing, from a pointer device of
    // Sayloft's own, gives it back; also where the pointer's entry came too late to be seen.
    if (wl_proxy* devices = m_connection.virtualPointers()) {
        auto* device = static_cast<wl_proxy*>(wl_proxy_marshal_flags(devices, wlroots::kCreateVirtualPointer,
            &wlroots::kVirtualPointer, wl_proxy_get_version(devices), 0, nullptr, nullptr));
        const std::uint32_t version = wl_proxy_get_version(device);
        wl_proxy_marshal_flags(device, wlroots::kPointerMotion, nullptr, version, 0, std::uint32_t(0),
            wl_fixed_from_int(0), wl_fixed_from_int(0));
        wl_proxy_marshal_flags(device, wlroots::kPointerFrame, nullptr, version, 0);
        wl_proxy_marshal_flags(device, wlroots::kDestroyVirtualPointer, nullptr, version, WL_MARSHAL_FLAG_DESTROY);
    }
    // Past the copy's deadline too: a compositor drops the last requests of a client that hung up,
    // and the pointer would stay on the overlay that is gone.
    m_connection.roundtripWithin(std::chrono::milliseconds(kGiveBackTimeoutMs));
}

void WlrootsOverlay::hidePointer()
{
    if (!m_point)
        return;
    wl_pointer_set_cursor(m_wlPointer, m_enterSerial, nullptr, 0, 0);
    m_connection.roundtrip();
}

void WlrootsOverlay::onConfigure(
    void* data, wl_proxy* layer, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    auto& surface = *static_cast<Surface*>(data);
    wl_proxy_marshal_flags(layer, wlroots::kAckConfigure, nullptr, wl_proxy_get_version(layer), 0, serial);
    if (!surface.buffer)
        surface.owner->fill(surface, width, height);
    wl_surface_commit(surface.surface);
}

void WlrootsOverlay::onClosed(void* data, wl_proxy*)
{
    static_cast<Surface*>(data)->owner->m_closed = true;
}

void WlrootsOverlay::onEnter(
    void* data, wl_pointer*, std::uint32_t serial, wl_surface* entered, std::int32_t x, std::int32_t y)
{
    auto& self = *static_cast<WlrootsOverlay*>(data);
    for (const Surface& surface : self.m_surfaces) {
        if (surface.surface == entered) {
            const ScreenRect& area = self.m_connection.monitors()[surface.monitor]->area;
            self.m_point = ScreenPoint { area.minX() + wl_fixed_to_double(x), area.minY() + wl_fixed_to_double(y) };
            self.m_enterSerial = serial;
        }
    }
}

void WlrootsOverlay::show(Surface& surface)
{
    static const wlroots::LayerSurfaceListener surfaceListener = {
        .configure = &WlrootsOverlay::onConfigure,
        .closed = &WlrootsOverlay::onClosed,
    };
    wl_proxy* layerShell = m_connection.layerShell();
    surface.surface = wl_compositor_create_surface(m_connection.compositor());
    surface.layer = static_cast<wl_proxy*>(wl_proxy_marshal_flags(layerShell, wlroots::kGetLayerSurface,
        &wlroots::kLayerSurface, wl_proxy_get_version(layerShell), 0, nullptr, surface.surface,
        m_connection.monitors()[surface.monitor]->output, wlroots::kOverlayLayer, "sayloft-pointer"));
    wlroots::listen(surface.layer, surfaceListener, &surface);
    const std::uint32_t version = wl_proxy_get_version(surface.layer);
    wl_proxy_marshal_flags(surface.layer, wlroots::kSetAnchor, nullptr, version, 0, wlroots::kAnchorEveryEdge);
    wl_proxy_marshal_flags(surface.layer, wlroots::kSetExclusiveZone, nullptr, version, 0, wlroots::kOverEverything);
    wl_proxy_marshal_flags(
        surface.layer, wlroots::kSetKeyboardInteractivity, nullptr, version, 0, wlroots::kNoKeyboard);
    // The compositor answers this first commit, which has no picture, with the surface's size.
    wl_surface_commit(surface.surface);
}

std::optional<WlrootsOverlay::BufferLayout> WlrootsOverlay::bufferLayout(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > std::uint32_t(kLargestMonitorSide)
        || height > std::uint32_t(kLargestMonitorSide))
        return std::nullopt;
    const std::int64_t stride = std::int64_t(width) * 4;
    const std::int64_t size = stride * std::int64_t(height);
    if (size > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return BufferLayout { std::int32_t(stride), std::int32_t(size) };
}

// A picture of `width` × `height` fully transparent pixels: a file of zeros the compositor reads.
// A size no monitor has leaves the surface without one: it is never shown, and the pointer is not found.
void WlrootsOverlay::fill(Surface& surface, std::uint32_t width, std::uint32_t height)
{
    const std::optional<BufferLayout> layout = bufferLayout(width, height);
    if (!layout)
        return;
    const int fd = sharedMemoryFile(std::size_t(layout->size));
    if (fd < 0)
        return;
    wl_shm_pool* pool = wl_shm_create_pool(m_connection.shm(), fd, layout->size);
    surface.buffer = wl_shm_pool_create_buffer(
        pool, 0, std::int32_t(width), std::int32_t(height), layout->stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface.surface, surface.buffer, 0, 0);
}

} // namespace sayloft
