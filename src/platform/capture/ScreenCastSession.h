#pragma once

#include "Geometry.h"
#include "capture/ScreenFrameSource.h"
#include "capture/WindowCapture.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sayloft {

class Clock;
class Defaults;
class Logger;
class ScreenCastService;

// A frame with the place of its monitor in global points.
struct ScreenCastFrame
{
    ScreenFrame frame;
    ScreenRect area; // the monitor the frame shows, in global points

    // `pixel` of the frame's image as a global point.
    ScreenPoint toGlobal(ScreenPoint pixel) const;
    // The pointer in global points; nothing when the stream has not placed it on this monitor.
    std::optional<ScreenPoint> pointer() const;
};

// The screen-cast stream of one monitor, open only while readings need it: the first request opens
// the desktop's session (restoring the grant kept in the settings, so that the user is asked once)
// and starts the stream; a minute without a request closes both, so that no screen is captured
// while idle. The restore token each grant brings replaces the kept one. Every call may come from
// any thread and blocks while the session opens (up to the user's answer); one opening at a time,
// which requests made meanwhile wait for and share. A stream that streams but has sent no picture
// by the first frame's time limit stays open: some desktops (KWin) send the monitor's picture only
// when they repaint it, and the pointer's place alone between; its pointer is known at once, its
// picture is taken whenever one comes, and until then the frame fails at once instead of asking
// the desktop again at every request. Each opening is logged: the step that failed (the desktop's
// answer, the stream's node, its format, its first frame), the stream it opened and whether it
// tells where the pointer is, or the stream kept without a picture and its first picture when it
// comes. Where the source learns the monitor's place with each frame (a compositor's own copy), every
// frame and pointer is placed by it, and each change is logged. Owned by the capture that reads through it.
class ScreenCastSession
{
public:
    static constexpr double kIdleSeconds = 60; // closed after this long without a request
    static constexpr std::string_view kTokenKey = "screenCastRestoreToken";
    static constexpr int kFirstFrameTimeoutMs = 3000; // the stream's first frame after opening

    // Every reference must outlive this object.
    ScreenCastSession(
        ScreenCastService& portal, ScreenFrameSource& source, Defaults& defaults, const Clock& clock, Logger& logger);
    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    // The newest frame, the session opened first when it is closed. The errors of the portal, and
    // CaptureFailed when the stream delivers no frame in time or, kept open without a picture, has
    // still sent none.
    std::variant<ScreenCastFrame, CaptureError> frame();
    // The pointer in global points, the session opened first when it is closed; nothing when it
    // cannot be opened or the pointer is not on the monitor.
    std::optional<ScreenPoint> pointer();
    // The monitor in global points while open and a picture of it has come.
    std::optional<ScreenRect> area() const;
    // The same with the frames' pixels per point, for captures cut from them at their own sharpness.
    std::optional<DisplayInfo> display() const;

    // Whether the stream is open now; never waits for an opening.
    bool isOpen() const;
    // Whether a grant the desktop restores is kept, so that the next opening asks nobody. Never waits.
    bool isGrantKept() const;
    // Closes the session when the last request is a minute old or older. The seconds until it
    // would close, or nothing when it is closed (now or before).
    std::optional<double> closeIfIdle();
    // Closes at once.
    void close();
    // Ends an opening that waits for the desktop or the user now: the requests waiting for it
    // fail with CaptureFailed, and the desktop's dialog closes. Never waits for the opening.
    void cancelOpening();
    // Whom the desktop's consent dialog is told of; see ScreenCastService::setConsentObserver.
    void setConsentObserver(std::function<void(bool waiting)> observer);

private:
    // The restore token of the grant kept in the settings; empty when none is kept.
    std::string keptToken() const;
    std::optional<CaptureError> openLocked();
    // Takes the monitor's place and the frames' size from the source, where it learns them with each
    // frame: a monitor scaled, moved or given another mode since the opening is followed.
    void followMonitorLocked();
    void closeLocked();

    ScreenCastService& m_portal;
    ScreenFrameSource& m_source;
    Defaults& m_defaults;
    const Clock& m_clock;
    Logger& m_logger;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_open = false; // written under m_mutex
    std::optional<ScreenRect> m_area; // as the desktop placed the monitor; else the frame's size
    int m_pixelWidth = 0; // the stream's frames
    int m_pixelHeight = 0;
    double m_lastUse = 0;
    std::uint32_t m_node = 0; // the open stream's
    bool m_hasPicture = false; // whether the open stream has sent a frame with pixels
};

} // namespace sayloft
