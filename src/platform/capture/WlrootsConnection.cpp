/*
 * Opens a private Wayland connection and collects its globals through onGlobal, taking the first
 * of each kind and every output. After a first roundtrip, which delivers the globals, it asks the
 * output-place manager for each monitor's logical place. A second roundtrip then delivers the
 * seat's capabilities and those places. All waiting runs through waitForEvents(), which is bounded
 * by the shared m_deadline. A monitor's area comes from the core output events until it has a
 * place object, whose events then set it instead.
 */
#include "capture/WlrootsConnection.h"

#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sayloft {
namespace {

// The capabilities bitmask is written into the integer given as data (m_capabilities); the seat's
// name is ignored.
const wl_seat_listener kSeatListener = {
    .capabilities
    = [](void* data, wl_seat*, std::uint32_t capabilities) { *static_cast<std::uint32_t*>(data) = capabilities; },
    .name = [](void*, wl_seat*, const char*) {},
};

// A monitor's place from its core description, where the compositor gives no logical one.
const wl_output_listener kOutputListener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
            const char*, const char*, std::int32_t) {
            auto& monitor = *static_cast<WlrootsConnection::Monitor*>(data);
            // The core position is used only while the monitor has no place object; once it has
            // one, the logical events own its area.
            if (!monitor.place)
                monitor.area = ScreenRect(x, y, monitor.area.width(), monitor.area.height());
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            auto& monitor = *static_cast<WlrootsConnection::Monitor*>(data);
            // Only the current mode sets the size, in mode pixels; every other mode the output
            // lists is ignored.
            if (!monitor.place && (flags & WL_OUTPUT_MODE_CURRENT))
                monitor.area = ScreenRect(monitor.area.minX(), monitor.area.minY(), width, height);
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void*, wl_output*, std::int32_t) {},
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const wlroots::OutputPlaceListener kOutputPlaceListener = {
    .logicalPosition =
        [](void* data, wl_proxy*, std::int32_t x, std::int32_t y) {
            auto& monitor = *static_cast<WlrootsConnection::Monitor*>(data);
            // Each logical event replaces only its half of the area (origin or size), so they may
            // come in either order.
            monitor.area = ScreenRect(x, y, monitor.area.width(), monitor.area.height());
        },
    .logicalSize =
        [](void* data, wl_proxy*, std::int32_t width, std::int32_t height) {
            auto& monitor = *static_cast<WlrootsConnection::Monitor*>(data);
            monitor.area = ScreenRect(monitor.area.minX(), monitor.area.minY(), width, height);
        },
    .done = [](void*, wl_proxy*) {},
};

const wl_callback_listener kDoneListener = {
    .done =
        [](void* data, wl_callback* callback, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            // The listener destroys its own callback, so roundtrip() must not destroy it once
            // `done` is set.
            wl_callback_destroy(callback);
        },
};

} // namespace

WlrootsConnection::WlrootsConnection(const std::string& display, std::chrono::milliseconds budget)
    : m_display(wl_display_connect(display.empty() ? nullptr : display.c_str()))
    , m_deadline(std::chrono::steady_clock::now() + budget)
{
    // Without a display every proxy stays null and m_ready stays false; the destructor then
    // returns at once.
    if (!m_display)
        return;
    // Static, because the registry keeps the pointer to its listener after the constructor
    // returns.
    static const wl_registry_listener registryListener = {
        .global = &WlrootsConnection::onGlobal,
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // The first roundtrip delivers the globals, which onGlobal binds; if it fails, m_ready stays
    // false.
    if (!roundtrip())
        return;
    // Place objects are made only now, after the roundtrip, when the manager and all outputs are
    // known.
    if (m_outputPlaces) {
        for (const auto& monitor : m_monitors) {
            // Creates one place object per output from the manager, at the manager's version.
            monitor->place = static_cast<wl_proxy*>(wl_proxy_marshal_flags(m_outputPlaces, wlroots::kGetOutputPlace,
                &wlroots::kOutputPlace, wl_proxy_get_version(m_outputPlaces), 0, nullptr, monitor->output));
            wlroots::listen(monitor->place, kOutputPlaceListener, monitor.get());
        }
    }
    // The seat's devices, and the monitors' places.
    m_ready = roundtrip();
}

WlrootsConnection::~WlrootsConnection()
{
    if (!m_display)
        return;
    // Each place object is destroyed before its output, and all of them before their manager.
    for (const auto& monitor : m_monitors) {
        if (monitor->place)
            wl_proxy_marshal_flags(monitor->place, wlroots::kDestroyOutputPlace, nullptr,
                wl_proxy_get_version(monitor->place), WL_MARSHAL_FLAG_DESTROY);
        wl_output_destroy(monitor->output);
    }
    if (m_outputPlaces)
        wl_proxy_marshal_flags(m_outputPlaces, wlroots::kDestroyOutputPlaces, nullptr,
            wl_proxy_get_version(m_outputPlaces), WL_MARSHAL_FLAG_DESTROY);
    if (m_screenCopy)
        wl_proxy_marshal_flags(m_screenCopy, wlroots::kDestroyScreenCopy, nullptr, wl_proxy_get_version(m_screenCopy),
            WL_MARSHAL_FLAG_DESTROY);
    if (m_virtualPointers)
        wl_proxy_marshal_flags(m_virtualPointers, wlroots::kDestroyVirtualPointers, nullptr,
            wl_proxy_get_version(m_virtualPointers), WL_MARSHAL_FLAG_DESTROY);
    if (m_layerShell)
        wl_proxy_destroy(m_layerShell);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    if (m_registry)
        wl_registry_destroy(m_registry);
    // The flush pushes the destroy requests out before the disconnect.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void WlrootsConnection::onGlobal(
    void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& self = *static_cast<WlrootsConnection*>(data);
    const std::string_view kind(interface);
    // Every interface is bound at version 1, whatever version the compositor advertises.
    auto bind = [&](const wl_interface& wanted) { return wl_registry_bind(registry, name, &wanted, 1); };
    if (kind == wl_compositor_interface.name && !self.m_compositor) {
        self.m_compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface));
    } else if (kind == wl_shm_interface.name && !self.m_shm) {
        self.m_shm = static_cast<wl_shm*>(bind(wl_shm_interface));
    } else if (kind == wl_seat_interface.name && !self.m_seat) {
        self.m_seat = static_cast<wl_seat*>(bind(wl_seat_interface));
        wl_seat_add_listener(self.m_seat, &kSeatListener, &self.m_capabilities);
    } else if (kind == wl_output_interface.name) {
        // Each monitor is heap-held so its address, which its listeners keep, stays put while the
        // vector grows.
        auto monitor = std::make_unique<Monitor>();
        monitor->output = static_cast<wl_output*>(bind(wl_output_interface));
        wl_output_add_listener(monitor->output, &kOutputListener, monitor.get());
        self.m_monitors.push_back(std::move(monitor));
    } else if (kind == wlroots::kLayerShell.name && !self.m_layerShell) {
        self.m_layerShell = static_cast<wl_proxy*>(bind(wlroots::kLayerShell));
    } else if (kind == wlroots::kScreenCopy.name && !self.m_screenCopy) {
        self.m_screenCopy = static_cast<wl_proxy*>(bind(wlroots::kScreenCopy));
    } else if (kind == wlroots::kVirtualPointers.name && !self.m_virtualPointers) {
        self.m_virtualPointers = static_cast<wl_proxy*>(bind(wlroots::kVirtualPointers));
    } else if (kind == wlroots::kOutputPlaces.name && !self.m_outputPlaces) {
        self.m_outputPlaces = static_cast<wl_proxy*>(bind(wlroots::kOutputPlaces));
    }
}

bool WlrootsConnection::hasPointer() const
{
    // Zero until the seat's capabilities event arrives, in the constructor's second roundtrip.
    return (m_capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
}

bool WlrootsConnection::offersOverlays() const
{
    // m_ready means both constructor roundtrips finished in time.
    return m_ready && m_compositor && m_shm && m_seat && m_layerShell && !m_monitors.empty();
}

bool WlrootsConnection::waitForEvents(std::chrono::steady_clock::time_point until)
{
    // A caller's `until` can only shorten the wait, never stretch it past the connection's
    // deadline.
    const std::chrono::steady_clock::time_point deadline = std::min(until, m_deadline);
    // Preparing to read fails while events are already queued, so those are dispatched first, as
    // libwayland's read protocol requires.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    // EAGAIN means the socket buffer is full, which still lets the wait go on; any other error
    // cancels the prepared read.
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_display);
        return false;
    }
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Every exit after a successful prepare either cancels the read or reads events, as
        // libwayland requires.
        if (left.count() <= 0) {
            wl_display_cancel_read(m_display);
            return false;
        }
        pollfd socket { wl_display_get_fd(m_display), POLLIN, 0 };
        const int ready = poll(&socket, 1, int(left.count()));
        // An interrupted poll is retried with the remaining time recomputed.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            return false;
        }
        break;
    }
    return wl_display_read_events(m_display) == 0 && wl_display_dispatch_pending(m_display) >= 0;
}

bool WlrootsConnection::roundtrip()
{
    // `done` lives on this stack frame. On failure the callback is destroyed if it has not fired,
    // so a late reply cannot write into the stale `done`.
    bool done = false;
    wl_callback* callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &kDoneListener, &done);
    while (!done) {
        if (!waitForEvents()) {
            if (!done)
                wl_callback_destroy(callback);
            return false;
        }
    }
    return true;
}

bool WlrootsConnection::roundtripWithin(std::chrono::milliseconds budget)
{
    // This moves the shared deadline itself, so every later wait on the connection also gets the
    // new budget.
    m_deadline = std::chrono::steady_clock::now() + budget;
    return roundtrip();
}

int sharedMemoryFile(std::size_t size)
{
    // An anonymous memory file, closed on exec; the name is only a label, and ftruncate makes it
    // `size` zero bytes.
    const int fd = memfd_create("sayloft", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, off_t(size)) != 0) {
        // A file that cannot be sized is closed, so no descriptor leaks on failure.
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace sayloft
