#include "capture/WlrootsScreenCopy.h"

#include "capture/WlrootsConnection.h"
#include "capture/WlrootsOverlay.h"
#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

#include <algorithm>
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
// `placed` is told the frame's size and the pointer in its pixels as soon as the compositor says
// the size, before it copies.
std::variant<ScreenFrame, std::string> copyFrame(WlrootsConnection& connection, const WlrootsOverlay& overlay,
    std::uint32_t index, WlrootsScreenCopy::PixelMemory& memory,
    const std::function<void(FrameSize, std::optional<ScreenPoint>)>& placed)
{
    Copy copy(memory);
    copy.shm = connection.shm();
    wl_proxy* manager = connection.screenCopy();
    // The pointer stays out of the picture where the compositor can leave it out.
    copy.frame
        = static_cast<wl_proxy*>(wl_proxy_marshal_flags(manager, wlroots::kCaptureOutput, &wlroots::kScreenCopyFrame,
            wl_proxy_get_version(manager), 0, nullptr, std::int32_t(0), connection.monitors()[index]->output));
    wlroots::listen(copy.frame, kFrameListener, &copy);
    const WlrootsConnection::Monitor& monitor = *connection.monitors()[index];
    while (!copy.buffer && copy.failure.empty() && connection.waitForEvents()) { }
    if (copy.buffer)
        placed(FrameSize { copy.width, copy.height }, pixelOf(overlay.pointer(), monitor, copy));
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
    return ScreenFrame { std::move(*image), pixelOf(overlay.pointer(), monitor, copy) };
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

void WlrootsScreenCopy::copyMonitor(const std::string& display, std::uint32_t monitor, Target target,
    PixelMemory& memory, std::chrono::milliseconds budget, const std::function<void(const Placed&)>& placed,
    const std::function<void(Copied)>& copied)
{
    WlrootsConnection connection(display, budget);
    Copied result;
    if (!connection.isReady() || !connection.screenCopy() || !connection.shm() || connection.monitors().empty()) {
        result.frame = std::string("the compositor offers no screen copy");
        copied(std::move(result));
        return;
    }
    result.offered = true;
    // A compositor that draws the pointer itself leaves it in every copy, over the very word it points
    // at: while an overlay holds the pointer, it is hidden. It goes once the copy is delivered.
    WlrootsOverlay overlay(connection);
    overlay.hidePointer();
    const auto& monitors = connection.monitors();
    for (std::uint32_t i = 0; target == Target::UnderPointer && overlay.pointer() && i < monitors.size(); ++i) {
        if (monitors[i]->area.contains(*overlay.pointer()))
            monitor = i;
    }
    result.monitor = monitor;
    if (monitor >= monitors.size()) {
        result.frame = "monitor " + std::to_string(monitor) + " is gone";
        copied(std::move(result));
        return;
    }
    result.area = monitors[monitor]->area;
    result.frame
        = copyFrame(connection, overlay, monitor, memory, [&](FrameSize size, std::optional<ScreenPoint> pointer) {
              placed(Placed { monitor, result.area, size, pointer });
          });
    copied(std::move(result));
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
    // In 64 bits: a width near the int's limit would make the product wrap and pass.
    if (width <= 0 || height <= 0 || std::int64_t(stride) < std::int64_t(width) * 4)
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

WlrootsScreenCopy::~WlrootsScreenCopy()
{
    if (m_copier.joinable())
        m_copier.join();
}

bool WlrootsScreenCopy::offersScreenAndPointer(const std::string& display)
{
    const WlrootsConnection connection(display, std::chrono::milliseconds(kTimeoutMs));
    return connection.screenCopy() && connection.offersOverlays();
}

std::variant<ScreenCastGrant, CaptureError> WlrootsScreenCopy::open(std::string)
{
    std::unique_lock lock(m_mutex);
    // The monitor the pointer is on, copied at once: the opening's first frame.
    startCopyLocked(lock, Target::UnderPointer, std::chrono::milliseconds(kTimeoutMs));
    waitForCopyLocked(lock, std::chrono::steady_clock::time_point::max());
    if (!m_offered)
        return CaptureError::DisplayUnavailable;
    ScreenCastGrant grant;
    grant.node = m_monitor;
    grant.cursorMetadata = true; // each copy says where the pointer is
    grant.area = m_area;
    return grant;
}

std::optional<CaptureError> WlrootsScreenCopy::start(int fd, std::uint32_t node)
{
    if (fd >= 0)
        ::close(fd);
    std::unique_lock lock(m_mutex);
    waitForCopyLocked(lock, std::chrono::steady_clock::time_point::max());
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
    std::unique_lock lock(m_mutex);
    m_started = false;
    waitForCopyLocked(lock, std::chrono::steady_clock::time_point::max());
    if (m_copier.joinable())
        m_copier.join(); // delivered already: it only gives the pointer back, without the lock
    m_memory.release();
    m_kept.reset();
    m_size.reset();
    m_area.reset();
}

bool WlrootsScreenCopy::waitForFrame(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock lock(m_mutex);
    if (!m_started)
        return false;
    if (!m_copying && !isKeptFreshLocked())
        startCopyLocked(lock, Target::Named, std::chrono::milliseconds(std::clamp(timeoutMs, 0, kTimeoutMs)));
    return waitForCopyLocked(lock, until) && isKeptFreshLocked();
}

std::optional<ScreenFrame> WlrootsScreenCopy::latestFrame()
{
    std::unique_lock lock(m_mutex);
    if (!m_started)
        return std::nullopt;
    if (!m_copying && !isKeptFreshLocked())
        startCopyLocked(lock, Target::Named, std::chrono::milliseconds(kTimeoutMs));
    if (!waitForCopyLocked(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs))
        || !isKeptFreshLocked())
        return std::nullopt;
    // Moved out, not copied: a monitor's frame is megabytes.
    ScreenFrame frame = std::move(m_kept->frame);
    m_kept.reset();
    return frame;
}

std::optional<ScreenPoint> WlrootsScreenCopy::latestPointer()
{
    std::unique_lock lock(m_mutex);
    if (!m_started)
        return std::nullopt;
    // The monitor the pointer is on now, which need not be the one copied last: nothing else limits
    // the copy to one monitor, as a stream's grant does.
    startCopyLocked(lock, Target::UnderPointer, std::chrono::milliseconds(kTimeoutMs));
    m_changed.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs),
        [this] { return m_placedPointer || !m_copying; });
    // A copy that failed before its frame's size was told has no pointer to tell either.
    if (!m_placedPointer || (!m_copying && !m_kept))
        return std::nullopt;
    return *m_placedPointer;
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

void WlrootsScreenCopy::startCopyLocked(
    std::unique_lock<std::mutex>& lock, Target target, std::chrono::milliseconds budget)
{
    // One copy at a time: two overlays would each hold the pointer from the other.
    waitForCopyLocked(lock, std::chrono::steady_clock::time_point::max());
    if (m_copier.joinable())
        m_copier.join(); // delivered already: it only gives the pointer back, without the lock
    // The copy it replaces goes first, so that its memory serves the new one.
    m_kept.reset();
    m_copying = true;
    m_placedPointer.reset();
    m_copier = std::thread([this, target, budget, monitor = m_monitor] {
        try {
            copyMonitor(
                m_display, monitor, target, m_memory, budget,
                [this](const Placed& placed) {
                    const std::lock_guard lock(m_mutex);
                    m_monitor = placed.monitor;
                    m_size = placed.size;
                    m_area = placed.area.width() > 0 && placed.area.height() > 0 ? std::optional(placed.area)
                                                                                 : std::nullopt;
                    m_placedPointer = placed.pointer;
                    m_changed.notify_all();
                },
                [this](Copied copied) {
                    const std::lock_guard lock(m_mutex);
                    m_offered = copied.offered;
                    keepLocked(std::move(copied));
                    m_copying = false;
                    m_changed.notify_all();
                });
        } catch (const std::exception& error) {
            // No memory for the frame, most likely: the copy ends without one rather than the program.
            const std::lock_guard lock(m_mutex);
            if (m_copying) {
                m_progress = std::string("the copy failed: ") + error.what();
                m_kept.reset();
                m_size.reset();
                m_copying = false;
                m_changed.notify_all();
            }
        }
    });
}

bool WlrootsScreenCopy::waitForCopyLocked(
    std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until)
{
    // Every copy delivers within its budget: the wait without a bound ends too.
    if (until == std::chrono::steady_clock::time_point::max()) {
        m_changed.wait(lock, [this] { return !m_copying; });
        return true;
    }
    return m_changed.wait_until(lock, until, [this] { return !m_copying; });
}

bool WlrootsScreenCopy::keepLocked(Copied copied)
{
    m_kept.reset();
    const std::string monitor = "monitor " + std::to_string(copied.monitor);
    if (std::string* failure = std::get_if<std::string>(&copied.frame)) {
        // Nothing of the monitor is known now: a size or place of the copy before would be taken
        // for this one's.
        m_progress = monitor + ": " + *failure;
        m_size.reset();
        m_area = copied.area.width() > 0 && copied.area.height() > 0 ? std::optional(copied.area) : std::nullopt;
        return false;
    }
    ScreenFrame& frame = std::get<ScreenFrame>(copied.frame);
    m_monitor = copied.monitor;
    m_size = FrameSize { frame.image.width, frame.image.height };
    m_area = copied.area.width() > 0 && copied.area.height() > 0 ? std::optional(copied.area) : std::nullopt;
    m_progress = monitor + " copied by the compositor, " + std::to_string(frame.image.width) + "x"
        + std::to_string(frame.image.height) + " pixels";
    m_kept = KeptCopy { std::move(frame), std::chrono::steady_clock::now() };
    return true;
}

} // namespace sayloft
