/*
 * A scripted window system for tests: setters fill maps and fields under one mutex, and the
 * overridden queries answer from them. Turning the display off makes the display-bound queries
 * return empty lists, nothing or DisplayUnavailable, while the capture permission answers
 * regardless. captureWindow() resolves the window's frame first, records the request, then applies
 * in turn a one-shot scripted failure, a frame error, and finally cuts the requested area out of
 * the window's image scaled to its frame, or returns plain white when there is no image.
 */
#include "capture/FakeWindowCapture.h"

#include <cmath>

namespace sayloft {

FakeWindowCapture::FakeWindowCapture()
    : m_pointer(ScreenPoint {})
    , m_displays { DisplayInfo { ScreenRect(0, 0, 1920, 1080), 1.0f } }
{
}

void FakeWindowCapture::setWindows(std::vector<WindowListEntry> windows)
{
    std::lock_guard lock(m_mutex);
    m_windows = std::move(windows);
}

void FakeWindowCapture::setWindowImage(std::uint32_t window, RgbaImage image)
{
    std::lock_guard lock(m_mutex);
    m_images[window] = std::move(image);
}

void FakeWindowCapture::setFrame(std::uint32_t window, std::optional<ScreenRect> frame)
{
    std::lock_guard lock(m_mutex);
    m_frames[window] = frame;
}

void FakeWindowCapture::setTitleBarInset(std::uint32_t window, std::optional<double> inset)
{
    std::lock_guard lock(m_mutex);
    // Erasing the entry makes titleBarInset() answer nothing again for this window.
    if (inset)
        m_titleBarInsets[window] = *inset;
    else
        m_titleBarInsets.erase(window);
}

void FakeWindowCapture::setPointer(std::optional<ScreenPoint> pointer)
{
    std::lock_guard lock(m_mutex);
    m_pointer = pointer;
}

void FakeWindowCapture::setPointerOnActiveWindow(bool onActive)
{
    std::lock_guard lock(m_mutex);
    m_pointerOnActive = onActive;
}

void FakeWindowCapture::setDisplays(std::vector<DisplayInfo> displays)
{
    std::lock_guard lock(m_mutex);
    m_displays = std::move(displays);
}

void FakeWindowCapture::setDisplayAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_displayAvailable = available;
}

void FakeWindowCapture::setCapturePermission(bool granted)
{
    std::lock_guard lock(m_mutex);
    m_permission = granted;
}

void FakeWindowCapture::failNextCapture(CaptureError error)
{
    std::lock_guard lock(m_mutex);
    m_nextFailure = error;
}

void FakeWindowCapture::tellConsent(bool waiting)
{
    m_consent.tell(waiting);
}

void FakeWindowCapture::setConsentObserver(ConsentObserver observer)
{
    m_consent.setObserver(std::move(observer));
}

std::vector<FakeWindowCapture::CaptureCall> FakeWindowCapture::captureCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<WindowListEntry> FakeWindowCapture::windowList()
{
    std::lock_guard lock(m_mutex);
    return m_displayAvailable ? m_windows : std::vector<WindowListEntry> {};
}

std::optional<ScreenPoint> FakeWindowCapture::pointerLocation()
{
    std::lock_guard lock(m_mutex);
    return m_displayAvailable ? m_pointer : std::nullopt;
}

bool FakeWindowCapture::isPointerOnActiveWindow()
{
    std::lock_guard lock(m_mutex);
    return m_displayAvailable && m_pointerOnActive;
}

bool FakeWindowCapture::hasCapturePermission()
{
    std::lock_guard lock(m_mutex);
    return m_permission;
}

std::vector<DisplayInfo> FakeWindowCapture::displays()
{
    std::lock_guard lock(m_mutex);
    return m_displayAvailable ? m_displays : std::vector<DisplayInfo> {};
}

std::optional<double> FakeWindowCapture::titleBarInset(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_titleBarInsets.find(window);
    if (!m_displayAvailable || it == m_titleBarInsets.end())
        return std::nullopt;
    return it->second;
}

std::variant<ScreenRect, CaptureError> FakeWindowCapture::windowFrame(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    if (!m_displayAvailable)
        return CaptureError::DisplayUnavailable;
    // A frame given with setFrame overrides the window list; one set to nothing reports the window
    // gone even while it is still listed.
    if (const auto it = m_frames.find(window); it != m_frames.end()) {
        if (!it->second)
            return CaptureError::WindowGone;
        return *it->second;
    }
    // Otherwise the first listed window with that number gives its bounds.
    for (const WindowListEntry& entry : m_windows) {
        if (entry.number == window)
            return entry.bounds;
    }
    return CaptureError::WindowGone;
}

std::variant<RgbaImage, CaptureError> FakeWindowCapture::captureWindow(
    std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight)
{
    // Taken before locking, because windowFrame() locks the same non-recursive mutex itself.
    std::variant<ScreenRect, CaptureError> frame = windowFrame(window);
    std::lock_guard lock(m_mutex);
    // Every request is recorded, including ones that then fail.
    m_calls.push_back({ window, area, pixelWidth, pixelHeight });
    // The scripted failure is used once and wins over a missing or gone window.
    if (m_nextFailure) {
        const CaptureError error = *m_nextFailure;
        m_nextFailure.reset();
        return error;
    }
    if (const CaptureError* error = std::get_if<CaptureError>(&frame))
        return *error;
    const ScreenRect& f = std::get<ScreenRect>(frame);
    const auto it = m_images.find(window);
    // A frame with no area also falls back to white, so the divisions below never see a zero side.
    if (it == m_images.end() || f.width() <= 0 || f.height() <= 0) {
        // No image given: a blank white window.
        RgbaImage white { pixelWidth, pixelHeight,
            std::vector<std::uint8_t>(std::size_t(pixelWidth) * std::size_t(pixelHeight) * 4, 255) };
        return white;
    }
    const RgbaImage& image = it->second;
    // Image pixels per unit of the frame. Example: a 200 × 100 image of a frame 100 wide and 50
    // high gives sx = sy = 2.
    const double sx = image.width / f.width();
    const double sy = image.height / f.height();
    // The area is taken relative to the frame's corner, scaled into image pixels and rounded, at
    // least one pixel each way. Example: with sx = sy = 2, a frame at (10, 20) and an area at (30,
    // 40) sized 50 × 25 crop from (40, 40) a 100 × 50 part, which scaled() then fits to the
    // requested pixel size.
    const RgbaImage part = cropped(image, int(std::lround((area.minX() - f.minX()) * sx)),
        int(std::lround((area.minY() - f.minY()) * sy)), std::max(1, int(std::lround(area.width() * sx))),
        std::max(1, int(std::lround(area.height() * sy))));
    return scaled(part, pixelWidth, pixelHeight);
}

} // namespace sayloft
