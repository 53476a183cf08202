#include "capture/ScreenCastCapture.h"

#include "capture/ScreenCastSession.h"
#include "capture/ShownWindows.h"

#include <cmath>

namespace sayloft {

ScreenCastCapture::ScreenCastCapture(WindowCapture& windows, ScreenCastSession& session, ShownWindows* shown)
    : m_windows(windows)
    , m_session(session)
    , m_shown(shown)
{
    m_idleTimer.setSingleShot(true);
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_idleTimer, [this] {
        // Early when a request came meanwhile: wait the rest of the minute.
        if (const std::optional<double> left = m_session.closeIfIdle())
            m_idleTimer.start(int(std::ceil(*left * 1000)));
    });
}

ScreenCastCapture::~ScreenCastCapture() = default;

std::vector<WindowListEntry> ScreenCastCapture::windowList()
{
    return m_windows.windowList();
}

std::optional<ScreenPoint> ScreenCastCapture::pointerLocation()
{
    // Finding the pointer may copy the monitor (a wlroots compositor's own copy), which keeps the
    // compositor busy: the window under the pointer, asked of it next, is asked before.
    if (m_shown)
        m_shown->askAhead();
    const std::optional<ScreenPoint> pointer = m_session.pointer();
    armIdleTimer();
    return pointer;
}

bool ScreenCastCapture::isPointerOnActiveWindow()
{
    return m_windows.isPointerOnActiveWindow();
}

std::vector<DisplayInfo> ScreenCastCapture::displays()
{
    // The shared monitor first, at its frames' own pixels per point: the X server's screen (Xwayland)
    // may have another size, and follows a change of the monitor's scale only later.
    std::vector<DisplayInfo> shown = m_windows.displays();
    if (const std::optional<DisplayInfo> monitor = m_session.display())
        shown.insert(shown.begin(), *monitor);
    return shown;
}

std::variant<ScreenRect, CaptureError> ScreenCastCapture::windowFrame(std::uint32_t window)
{
    if (window != kScreenWindow)
        return m_windows.windowFrame(window);
    if (const std::optional<ScreenRect> area = screenArea())
        return *area;
    return CaptureError::WindowGone;
}

std::optional<WindowListEntry> ScreenCastCapture::shownWindowAt(ScreenPoint point)
{
    return m_shown ? m_shown->windowAt(point) : std::nullopt;
}

std::optional<double> ScreenCastCapture::titleBarInset(std::uint32_t window)
{
    if (window == kScreenWindow)
        return std::nullopt;
    return m_windows.titleBarInset(window);
}

std::variant<RgbaImage, CaptureError> ScreenCastCapture::captureWindow(
    std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight)
{
    if (window != kScreenWindow)
        return m_windows.captureWindow(window, area, pixelWidth, pixelHeight);
    if (pixelWidth <= 0 || pixelHeight <= 0 || !area.isFinite())
        return CaptureError::CaptureFailed;
    std::variant<ScreenCastFrame, CaptureError> taken = m_session.frame();
    armIdleTimer();
    if (const CaptureError* error = std::get_if<CaptureError>(&taken))
        return *error;
    const ScreenCastFrame& frame = std::get<ScreenCastFrame>(taken);
    const ScreenRect target = area.intersected(frame.area);
    if (target.area() <= 0)
        return CaptureError::WindowGone;
    const double scaleX = frame.frame.image.width / frame.area.width();
    const double scaleY = frame.frame.image.height / frame.area.height();
    const int left = int(std::floor((target.minX() - frame.area.minX()) * scaleX));
    const int top = int(std::floor((target.minY() - frame.area.minY()) * scaleY));
    const int right = int(std::ceil((target.maxX() - frame.area.minX()) * scaleX));
    const int bottom = int(std::ceil((target.maxY() - frame.area.minY()) * scaleY));
    // The part of the asked area beyond the monitor stays blank, where it is in the asked image.
    RgbaImage image = cropped(frame.frame.image, left, top, right - left, bottom - top);
    if (target == area)
        return scaled(image, pixelWidth, pixelHeight);
    RgbaImage whole = scaled(image, int(std::lround(target.width() * pixelWidth / area.width())),
        int(std::lround(target.height() * pixelHeight / area.height())));
    const int offsetX = int(std::lround((target.minX() - area.minX()) * pixelWidth / area.width()));
    const int offsetY = int(std::lround((target.minY() - area.minY()) * pixelHeight / area.height()));
    return cropped(whole, -offsetX, -offsetY, pixelWidth, pixelHeight);
}

std::optional<ScreenRect> ScreenCastCapture::screenArea()
{
    std::optional<ScreenRect> area = m_session.area();
    if (!area) {
        const std::variant<ScreenCastFrame, CaptureError> opened = m_session.frame();
        if (const ScreenCastFrame* frame = std::get_if<ScreenCastFrame>(&opened))
            area = frame->area;
    }
    armIdleTimer();
    return area;
}

void ScreenCastCapture::setConsentObserver(ConsentObserver observer)
{
    m_session.setConsentObserver(observer);
    m_windows.setConsentObserver(std::move(observer));
}

bool ScreenCastCapture::isConsentKept() const
{
    return m_session.isGrantKept();
}

void ScreenCastCapture::cancelWaitingCaptures()
{
    m_session.cancelOpening();
    m_windows.cancelWaitingCaptures();
}

bool ScreenCastCapture::isStreamOpen() const
{
    return m_session.isOpen();
}

void ScreenCastCapture::armIdleTimer()
{
    // The timer belongs to its own thread; a request from another only asks it to start.
    QMetaObject::invokeMethod(
        &m_idleTimer,
        [this] {
            if (!m_idleTimer.isActive() && m_session.isOpen())
                m_idleTimer.start(int(ScreenCastSession::kIdleSeconds * 1000));
        },
        Qt::QueuedConnection);
}

} // namespace sayloft
