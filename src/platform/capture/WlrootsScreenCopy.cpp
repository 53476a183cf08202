#include "capture/WlrootsScreenCopy.h"

#include "capture/WlrootsConnection.h"
#include "capture/WlrootsOverlay.h"
#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

#include <cstring>
#include <limits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace sayloft {
namespace {

// One frame's copy as the compositor describes and fills it, into `memory`; its frame and buffer go
// with it.
struct Copy
{
    explicit Copy(WlrootsScreenCopy::PixelMemory& memory)
        : memory(memory)
    {
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    ~Copy()
    {
        if (frame)
            wl_proxy_marshal_flags(
                frame, wlroots::kDestroyFrame, nullptr, wl_proxy_get_version(frame), WL_MARSHAL_FLAG_DESTROY);
        if (buffer)
            wl_buffer_destroy(buffer);
    }

    WlrootsScreenCopy::PixelMemory& memory;
    wl_proxy* frame = nullptr;
    wl_shm* shm = nullptr;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    wl_buffer* buffer = nullptr;
    bool upsideDown = false;
    bool ready = false;
    std::string failure;
};

const wlroots::ScreenCopyFrameListener kFrameListener = {
    .buffer =
        [](void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width, std::uint32_t height,
            std::uint32_t stride) {
            auto& copy = *static_cast<Copy*>(data);
            if (copy.buffer)
                return;
            if (width == 0 || height == 0 || width > std::uint32_t(kLargestMonitorSide)
                || height > std::uint32_t(kLargestMonitorSide) || stride < width * 4 || stride > width * 8
                || std::uint64_t(stride) * height > std::uint64_t(std::numeric_limits<std::int32_t>::max())) {
                copy.failure = "the compositor offered a frame of " + std::to_string(width) + "x"
                    + std::to_string(height) + " pixels, stride " + std::to_string(stride);
                return;
            }
            copy.format = format;
            copy.width = int(width);
            copy.height = int(height);
            copy.stride = int(stride);
            const std::size_t size = std::size_t(stride) * height;
            if (!copy.memory.holds(size)) {
                copy.failure = "no memory for the frame";
                return;
            }
            wl_shm_pool* pool = wl_shm_create_pool(copy.shm, copy.memory.fd, std::int32_t(size));
            copy.buffer = wl_shm_pool_create_buffer(pool, 0, copy.width, copy.height, copy.stride, format);
            wl_shm_pool_destroy(pool);
            wl_proxy_marshal_flags(frame, wlroots::kCopyFrame, nullptr, wl_proxy_get_version(frame), 0, copy.buffer);
        },
    .flags = [](void* data, wl_proxy*,
                 std::uint32_t flags) { static_cast<Copy*>(data)->upsideDown = (flags & wlroots::kFrameYInvert) != 0; },
    .ready = [](void* data, wl_proxy*, std::uint32_t, std::uint32_t,
                 std::uint32_t) { static_cast<Copy*>(data)->ready = true; },
    .failed
    = [](void* data, wl_proxy*) { static_cast<Copy*>(data)->failure = "the compositor could not copy the monitor"; },
};

// Where `pointer` (in the compositor's logical points) lies in the copy of `monitor`; nothing when
// it is elsewhere.
std::optional<ScreenPoint> pixelOf(
    std::optional<ScreenPoint> pointer, const WlrootsConnection::Monitor& monitor, const Copy& copy)
{
    const ScreenRect& area = monitor.area;
    if (!pointer || area.width() <= 0 || area.height() <= 0 || !area.contains(*pointer))
        return std::nullopt;
    return ScreenPoint { (pointer->x - area.minX()) * copy.width / area.width(),
        (pointer->y - area.minY()) * copy.height / area.height() };
}

// The frame of monitor `index` that `connection` copies while `overlay` holds (and hides) the
// pointer, with the pointer in its pixels when it is on that monitor; or why there is none.
std::variant<ScreenFrame, std::string> copyFrame(WlrootsConnection& connection, const WlrootsOverlay& overlay,
    std::uint32_t index, WlrootsScreenCopy::PixelMemory& memory)
{
    Copy copy(memory);
    copy.shm = connection.shm();
    wl_proxy* manager = connection.screenCopy();
    // The pointer stays out of the picture where the compositor can leave it out.
    copy.frame
        = static_cast<wl_proxy*>(wl_proxy_marshal_flags(manager, wlroots::kCaptureOutput, &wlroots::kScreenCopyFrame,
            wl_proxy_get_version(manager), 0, nullptr, std::int32_t(0), connection.monitors()[index]->output));
    wlroots::listen(copy.frame, kFrameListener, &copy);
    while (!copy.ready && copy.failure.empty() && connection.waitForEvents()) { }
    if (!copy.failure.empty())
        return copy.failure;
    if (!copy.ready)
        return std::string("the compositor copied nothing in time");
    const std::size_t size = std::size_t(copy.stride) * copy.height;
    // Every page is read: mapped at once rather than one fault at a time.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, memory.fd, 0);
    if (mapped == MAP_FAILED)
        return std::string("the copied frame could not be read");
    std::optional<RgbaImage> image = WlrootsScreenCopy::rgbaOf(
        copy.format, copy.width, copy.height, copy.stride, copy.upsideDown, static_cast<const std::uint8_t*>(mapped));
    munmap(mapped, size);
    if (!image)
        return "the compositor copied in pixel format " + std::to_string(copy.format) + ", which is not read";
    return ScreenFrame { std::move(*image), pixelOf(overlay.pointer(), *connection.monitors()[index], copy) };
}

} // namespace

WlrootsScreenCopy::PixelMemory::~PixelMemory()
{
    release();
}

bool WlrootsScreenCopy::PixelMemory::holds(std::size_t bytes)
{
    if (fd >= 0 && bytes <= size)
        return true;
    release();
    fd = sharedMemoryFile(bytes);
    size = fd >= 0 ? bytes : 0;
    return fd >= 0;
}

void WlrootsScreenCopy::PixelMemory::release()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    size = 0;
}

WlrootsScreenCopy::Copied WlrootsScreenCopy::copyMonitor(
    const std::string& display, std::uint32_t monitor, Target target, PixelMemory& memory)
{
    WlrootsConnection connection(display, std::chrono::milliseconds(kTimeoutMs));
    Copied copied;
    if (!connection.isReady() || !connection.screenCopy() || !connection.shm() || connection.monitors().empty()) {
        copied.frame = std::string("the compositor offers no screen copy");
        return copied;
    }
    copied.offered = true;
    // A compositor that draws the pointer itself leaves it in every copy, over the very word it points
    // at: while an overlay holds the pointer, it is hidden.
    WlrootsOverlay overlay(connection);
    overlay.hidePointer();
    const auto& monitors = connection.monitors();
    for (std::uint32_t i = 0; target == Target::UnderPointer && overlay.pointer() && i < monitors.size(); ++i) {
        if (monitors[i]->area.contains(*overlay.pointer()))
            monitor = i;
    }
    copied.monitor = monitor;
    if (monitor >= monitors.size()) {
        copied.frame = "monitor " + std::to_string(monitor) + " is gone";
        return copied;
    }
    copied.area = monitors[monitor]->area;
    copied.frame = copyFrame(connection, overlay, monitor, memory);
    return copied;
}

std::optional<RgbaImage> WlrootsScreenCopy::rgbaOf(
    std::uint32_t format, int width, int height, int stride, bool upsideDown, const std::uint8_t* pixels)
{
    // Each pixel is one little-endian 32-bit word: 0xXXRRGGBB for the ARGB/XRGB layouts, 0xXXBBGGRR
    // (red, green, blue in memory, as RgbaImage has them) for ABGR/XBGR. Whole words, so that a
    // monitor's millions of pixels take a few milliseconds on every reading.
    bool swapRedAndBlue = false;
    switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
        swapRedAndBlue = true;
        break;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
        break;
    default:
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || stride < width * 4)
        return std::nullopt;
    constexpr std::uint32_t kOpaque = 0xFF000000u; // a monitor's picture is opaque
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4) };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = pixels + std::size_t(upsideDown ? height - 1 - y : y) * std::size_t(stride);
        std::uint8_t* to = image.bytes.data() + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            std::uint32_t p = 0;
            std::memcpy(&p, from, 4);
            p = swapRedAndBlue ? kOpaque | (p & 0x0000FF00u) | ((p & 0x000000FFu) << 16) | ((p >> 16) & 0x000000FFu)
                               : kOpaque | p;
            std::memcpy(to, &p, 4);
        }
    }
    return image;
}

WlrootsScreenCopy::WlrootsScreenCopy(std::string display)
    : m_display(std::move(display))
{
}

bool WlrootsScreenCopy::offersScreenAndPointer(const std::string& display)
{
    const WlrootsConnection connection(display, std::chrono::milliseconds(kTimeoutMs));
    return connection.screenCopy() && connection.offersOverlays();
}

std::variant<ScreenCastGrant, CaptureError> WlrootsScreenCopy::open(std::string)
{
    const std::lock_guard lock(m_mutex);
    // The monitor the pointer is on, copied at once: the opening's first frame.
    Copied copied = copyMonitor(m_display, 0, Target::UnderPointer, m_memory);
    if (!copied.offered)
        return CaptureError::DisplayUnavailable;
    ScreenCastGrant grant;
    grant.node = copied.monitor;
    grant.cursorMetadata = true; // each copy says where the pointer is
    if (copied.area.width() > 0 && copied.area.height() > 0)
        grant.area = copied.area;
    m_monitor = copied.monitor;
    keepLocked(std::move(copied));
    return grant;
}

std::optional<CaptureError> WlrootsScreenCopy::start(int fd, std::uint32_t node)
{
    if (fd >= 0)
        ::close(fd);
    const std::lock_guard lock(m_mutex);
    m_started = true;
    if (node != m_monitor || !m_kept) {
        m_monitor = node;
        m_kept.reset();
        m_size.reset();
        m_area.reset();
        m_progress = "monitor " + std::to_string(node) + ": nothing copied yet";
    }
    return std::nullopt;
}

void WlrootsScreenCopy::stop()
{
    const std::lock_guard lock(m_mutex);
    m_started = false;
    m_memory.release();
    m_kept.reset();
    m_size.reset();
    m_area.reset();
}

bool WlrootsScreenCopy::waitForFrame(int)
{
    const std::lock_guard lock(m_mutex);
    return m_started && (isKeptFreshLocked() || keepLocked(copyMonitor(m_display, m_monitor, Target::Named, m_memory)));
}

std::optional<ScreenFrame> WlrootsScreenCopy::latestFrame()
{
    const std::lock_guard lock(m_mutex);
    if (!m_started || (!isKeptFreshLocked() && !keepLocked(copyMonitor(m_display, m_monitor, Target::Named, m_memory))))
        return std::nullopt;
    // Moved out, not copied: a monitor's frame is megabytes.
    ScreenFrame frame = std::move(m_kept->frame);
    m_kept.reset();
    return frame;
}

std::optional<ScreenPoint> WlrootsScreenCopy::latestPointer()
{
    const std::lock_guard lock(m_mutex);
    // The copy it replaces goes first, so that its memory serves the new one.
    m_kept.reset();
    if (!m_started)
        return std::nullopt;
    // The monitor the pointer is on now, which need not be the one copied last: nothing else limits
    // the copy to one monitor, as a stream's grant does.
    Copied copied = copyMonitor(m_display, m_monitor, Target::UnderPointer, m_memory);
    const std::uint32_t monitor = copied.monitor;
    if (!keepLocked(std::move(copied)))
        return std::nullopt;
    m_monitor = monitor;
    return m_kept->frame.pointer;
}

std::optional<FrameSize> WlrootsScreenCopy::streamingSize()
{
    const std::lock_guard lock(m_mutex);
    return m_started ? m_size : std::nullopt;
}

std::optional<MonitorPlace> WlrootsScreenCopy::monitorPlace()
{
    const std::lock_guard lock(m_mutex);
    if (!m_started || !m_size || !m_area)
        return std::nullopt;
    return MonitorPlace { *m_area, *m_size };
}

std::string WlrootsScreenCopy::progress()
{
    const std::lock_guard lock(m_mutex);
    return m_started ? m_progress : std::string();
}

bool WlrootsScreenCopy::isKeptFreshLocked() const
{
    return m_kept && std::chrono::steady_clock::now() - m_kept->at < std::chrono::milliseconds(kFreshCopyMs);
}

bool WlrootsScreenCopy::keepLocked(Copied copied)
{
    m_kept.reset();
    const std::string monitor = "monitor " + std::to_string(copied.monitor);
    if (std::string* failure = std::get_if<std::string>(&copied.frame)) {
        m_progress = monitor + ": " + *failure;
        return false;
    }
    ScreenFrame& frame = std::get<ScreenFrame>(copied.frame);
    m_size = FrameSize { frame.image.width, frame.image.height };
    m_area = copied.area.width() > 0 && copied.area.height() > 0 ? std::optional(copied.area) : std::nullopt;
    m_progress = monitor + " copied by the compositor, " + std::to_string(frame.image.width) + "x"
        + std::to_string(frame.image.height) + " pixels";
    m_kept = KeptCopy { std::move(frame), std::chrono::steady_clock::now() };
    return true;
}

} // namespace sayloft
