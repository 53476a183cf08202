/*
 * Runs the lifecycle of the stream. Every reading takes the mutex and calls openLocked. That call
 * asks the portal with the kept token and stores the token the grant brings. It then starts the
 * source, waits for a first frame and records the monitor's place and pixel size. closeLocked
 * stops the source and then the portal. frame() and pointer() follow the source's monitor place
 * and map stream pixels to global points through toGlobal. m_open is atomic so that isOpen can be
 * read while an opening holds the mutex.
 */
#include "capture/ScreenCastSession.h"

#include "Clock.h"
#include "capture/ScreenCastService.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"

#include <string>

namespace sayloft {
namespace {

constexpr std::string_view kLogCategory = "app";

} // namespace

// Each pixel is scaled by points over pixels. For a monitor 1440 points wide at x 0 with a
// 2880-pixel image, pixel x 1000 maps to 0 + 1000 × 1440 / 2880 = 500. An empty image has no width
// to divide by, so the pixel is only offset.
ScreenPoint ScreenCastFrame::toGlobal(ScreenPoint pixel) const
{
    if (frame.image.isEmpty())
        return { area.minX() + pixel.x, area.minY() + pixel.y };
    return { area.minX() + pixel.x * area.width() / frame.image.width,
        area.minY() + pixel.y * area.height() / frame.image.height };
}

std::optional<ScreenPoint> ScreenCastFrame::pointer() const
{
    if (!frame.pointer)
        return std::nullopt;
    return toGlobal(*frame.pointer);
}

ScreenCastSession::ScreenCastSession(
    ScreenCastService& portal, ScreenFrameSource& source, Defaults& defaults, const Clock& clock, Logger& logger)
    : m_portal(portal)
    , m_source(source)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_logger(logger)
{
}

ScreenCastSession::~ScreenCastSession()
{
    // Closes so that neither the stream nor the desktop's session outlives this object.
    close();
}

std::variant<ScreenCastFrame, CaptureError> ScreenCastSession::frame()
{
    // Serialises openings: a second caller waits here, then finds m_open set and shares the first
    // caller's opening.
    const std::lock_guard lock(m_mutex);
    if (const std::optional<CaptureError> error = openLocked())
        return *error;
    std::optional<ScreenFrame> frame = m_source.latestFrame();
    // A stream kept open without a picture lands here at once. openLocked reopens only once
    // streamingSize reports the stream gone.
    if (!frame || frame->image.isEmpty())
        return CaptureError::CaptureFailed;
    // Follows the source after copying the frame, so a monitor rescaled or moved since the opening
    // is placed by its newest area.
    followMonitorLocked();
    if (!m_hasPicture) {
        m_hasPicture = true;
        m_logger.info(kLogCategory,
            "screen cast: node " + std::to_string(m_node) + " sent its first picture: " + m_source.progress());
    }
    // The fallback takes one pixel as one point, at the origin.
    const ScreenRect area = m_area.value_or(ScreenRect(0, 0, double(frame->image.width), double(frame->image.height)));
    return ScreenCastFrame { std::move(*frame), area };
}

std::optional<ScreenPoint> ScreenCastSession::pointer()
{
    const std::lock_guard lock(m_mutex);
    // Any opening error becomes "no pointer".
    if (openLocked())
        return std::nullopt;
    const std::optional<ScreenPoint> pixel = m_source.latestPointer();
    followMonitorLocked();
    if (!pixel || !m_area)
        return std::nullopt;
    // Only the scale is needed here, so an empty frame with the stream's size does.
    const ScreenCastFrame place { ScreenFrame { RgbaImage { m_pixelWidth, m_pixelHeight, {} }, std::nullopt },
        *m_area };
    return place.toGlobal(*pixel);
}

std::optional<ScreenRect> ScreenCastSession::area() const
{
    const std::lock_guard lock(m_mutex);
    return m_open && m_hasPicture ? m_area : std::nullopt;
}

std::optional<DisplayInfo> ScreenCastSession::display() const
{
    const std::lock_guard lock(m_mutex);
    // `!(width > 0)` also rejects NaN. For an area 1440 points wide and 2880-pixel frames, the
    // pixels per point are 2.0.
    if (!m_open || !m_hasPicture || !m_area || !(m_area->width() > 0) || m_pixelWidth <= 0)
        return std::nullopt;
    return DisplayInfo { *m_area, float(m_pixelWidth / m_area->width()) };
}

void ScreenCastSession::followMonitorLocked()
{
    const std::optional<MonitorPlace> place = m_source.monitorPlace();
    // A place with a non-positive or NaN size is ignored, and the last good place stays.
    if (!place || !(place->area.width() > 0) || !(place->area.height() > 0) || place->size.width <= 0
        || place->size.height <= 0)
        return;
    // Only a change is taken and logged, so a steady monitor logs nothing per frame.
    if (m_area == place->area && m_pixelWidth == place->size.width && m_pixelHeight == place->size.height)
        return;
    m_logger.info(kLogCategory,
        "screen cast: node " + std::to_string(m_node) + " now shows " + std::to_string(int(place->area.width())) + "x"
            + std::to_string(int(place->area.height())) + " points at " + std::to_string(int(place->area.minX())) + ","
            + std::to_string(int(place->area.minY())) + " in " + std::to_string(place->size.width) + "x"
            + std::to_string(place->size.height) + " pixels");
    m_area = place->area;
    m_pixelWidth = place->size.width;
    m_pixelHeight = place->size.height;
}

bool ScreenCastSession::isOpen() const
{
    // Read without the lock, which an opening holds while the user decides.
    return m_open.load();
}

bool ScreenCastSession::isGrantKept() const
{
    return !keptToken().empty();
}

std::string ScreenCastSession::keptToken() const
{
    const std::optional<DefaultsValue> kept = m_defaults.value(kTokenKey);
    // A kept value that is not a string counts as no token.
    const std::string* token = kept ? std::get_if<std::string>(&kept->variant()) : nullptr;
    return token ? *token : std::string();
}

void ScreenCastSession::cancelOpening()
{
    m_portal.cancelOpening();
}

void ScreenCastSession::setConsentObserver(std::function<void(bool waiting)> observer)
{
    m_portal.setConsentObserver(std::move(observer));
}

std::optional<double> ScreenCastSession::closeIfIdle()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return std::nullopt;
    // For a last use at 100 s and now at 130 s, idle is 30 and 30 seconds remain. At 160 s or
    // later the session closes.
    const double idle = m_clock.now() - m_lastUse;
    if (idle < kIdleSeconds)
        return kIdleSeconds - idle;
    closeLocked();
    return std::nullopt;
}

void ScreenCastSession::close()
{
    const std::lock_guard lock(m_mutex);
    closeLocked();
}

std::optional<CaptureError> ScreenCastSession::openLocked()
{
    // Every request counts as use, even one whose opening fails, so idleness runs from the last
    // request.
    m_lastUse = m_clock.now();
    if (m_open && !m_hasPicture && !m_source.streamingSize()) {
        // Kept for its first picture, the stream ended or failed: a new one is asked for.
        m_logger.error(kLogCategory,
            "screen cast: node " + std::to_string(m_node) + " ended before its first picture: " + m_source.progress());
        closeLocked();
    }
    if (m_open)
        return std::nullopt;
    // An empty kept token makes the desktop ask the user.
    std::variant<ScreenCastGrant, CaptureError> opened = m_portal.open(keptToken());
    if (const CaptureError* error = std::get_if<CaptureError>(&opened)) {
        m_logger.error(kLogCategory, "screen cast: the desktop opened no stream: " + std::string(toString(*error)));
        return *error;
    }
    const ScreenCastGrant grant = std::get<ScreenCastGrant>(std::move(opened));
    // A token restores this grant once; the desktop hands a new one with each.
    if (!grant.restoreToken.empty())
        m_defaults.setValue(kTokenKey, DefaultsValue(grant.restoreToken));
    const std::string node = "node " + std::to_string(grant.node);
    // By the source's contract the fd is already closed on failure, so only the portal's session
    // remains to end.
    if (const std::optional<CaptureError> error = m_source.start(grant.fd, grant.node)) {
        m_logger.error(kLogCategory, "screen cast: the stream's " + node + " could not be reached");
        m_portal.close();
        return error;
    }
    std::optional<ScreenFrame> first;
    if (m_source.waitForFrame(kFirstFrameTimeoutMs))
        first = m_source.latestFrame();
    const bool hasPicture = first && !first->image.isEmpty();
    // The agreed format decides whether a stream without a picture is kept open or given up.
    const std::optional<FrameSize> streaming = hasPicture ? std::nullopt : m_source.streamingSize();
    const std::string waited = hasPicture
        ? std::string()
        : " within " + std::to_string(kFirstFrameTimeoutMs) + " ms: " + m_source.progress();
    if (!hasPicture && !streaming) {
        // The stream says how far it got: failed, no format agreed, or buffers without pixels.
        m_logger.error(kLogCategory, "screen cast: no frame from " + node + waited);
        m_source.stop();
        m_portal.close();
        return CaptureError::CaptureFailed;
    }
    if (hasPicture)
        m_logger.info(kLogCategory, "screen cast: " + node + " open: " + m_source.progress());
    else
        m_logger.error(kLogCategory,
            "screen cast: " + node + " kept open without a picture, none" + waited
                + "; the screen cannot be read until the desktop sends one");
    // The size comes from the first picture, or from the agreed format when no picture came.
    m_pixelWidth = hasPicture ? first->image.width : streaming->width;
    m_pixelHeight = hasPicture ? first->image.height : streaming->height;
    m_node = grant.node;
    m_hasPicture = hasPicture;
    // With no area from the desktop and a 1920 × 1080 stream, the area is (0, 0, 1920, 1080).
    m_area = grant.area && grant.area->width() > 0 && grant.area->height() > 0
        ? *grant.area
        : ScreenRect(0, 0, double(m_pixelWidth), double(m_pixelHeight));
    m_open = true;
    // Refreshed after the wait for the user and the first frame, which can outlast kIdleSeconds.
    // Without it, the idle timer could close the fresh stream at once.
    m_lastUse = m_clock.now();
    return std::nullopt;
}

void ScreenCastSession::closeLocked()
{
    if (!m_open)
        return;
    // Clearing the picture flag and the area makes area() and display() answer nothing. The pixel
    // size and node stay until the next opening overwrites them.
    m_open = false;
    m_hasPicture = false;
    m_area.reset();
    m_source.stop();
    m_portal.close();
}

} // namespace sayloft
