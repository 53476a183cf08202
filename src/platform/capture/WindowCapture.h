#pragma once

#include "Geometry.h"
#include "capture/RgbaImage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

// What kind of window an entry of the window list is. Only Normal windows are ordinary
// application windows; the others are the desktop, panels and docks, floating tool windows and
// transient pop-ups (menus, tooltips, notifications).
enum class WindowLayer { Normal, Desktop, Dock, Floating, Popup };

// One on-screen top-level window as the window system reports it.
struct WindowListEntry
{
    std::uint32_t number = 0; // the window system's number for the window
    std::optional<std::int32_t> pid; // the owner process; absent when the window does not say
    ScreenRect bounds; // its content frame in global screen points
    WindowLayer layer = WindowLayer::Normal;
    std::optional<double> alpha; // 0 (invisible) to 1; absent when the window sets none

    bool operator==(const WindowListEntry&) const = default;
};

// One display (monitor) in global screen points and its point-to-pixel scale.
struct DisplayInfo
{
    ScreenRect frame;
    float scale = 1.0f;

    bool operator==(const DisplayInfo&) const = default;
};

// Why a capture request failed.
enum class CaptureError {
    DisplayUnavailable, // no connection to the window system
    PermissionDenied, // the window system refused to show screen contents
    WindowGone, // the window no longer exists or is no longer on screen
    CaptureFailed, // anything else
    NoCaptureService, // the desktop offers no way to capture the screen (no Screenshot portal)
    Refused, // the user declined the desktop's request to capture the screen
    NotAllowed, // the desktop did not allow it otherwise: its request to the user went unanswered, or it ended it
};
std::string_view toString(CaptureError error);

// The window list, the pointer and one-window images of the window system. Every call is
// synchronous and blocks for a few round trips to the window system (milliseconds); calls may come
// from any thread, the backend serialises them. No call throws: absence is an empty list, nothing
// or an error value. Owned by the application's composition root.
class WindowCapture
{
public:
    WindowCapture() = default;
    virtual ~WindowCapture() = default;
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    // The top-level windows on screen, front to back, desktop included. Empty without a display.
    virtual std::vector<WindowListEntry> windowList() = 0;
    // The pointer in global screen points; nothing without a display.
    virtual std::optional<ScreenPoint> pointerLocation() = 0;
    // Whether the window system's pointer is known to be where the user points now: it lies in one
    // of the window system's own windows, and that window is the active one. In a Wayland session the
    // X server (Xwayland) sees the pointer only while it is over one of its windows; once it leaves
    // for a native window the X server keeps its last place, so a pointer over an X window that is
    // not the active one may be a stale place, and no window of its own under it means the pointer
    // is elsewhere. False without a display.
    virtual bool isPointerOnActiveWindow() = 0;
    // Whether this program may read screen contents at all.
    virtual bool hasCapturePermission() = 0;
    // The displays in the window system's order; empty without a display.
    virtual std::vector<DisplayInfo> displays() = 0;
    // The window's current content frame in global points, as the window system has it now.
    virtual std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) = 0;
    // Whether an image of the window's frame shows a title bar. Nothing when it shows none (the
    // window manager draws the title bar outside the frame, or the window has none) and when the
    // window is gone. Otherwise the window draws its own title bar (client-side decorations), and
    // the answer is how far below the top of its frame the title bar begins, in points: past the
    // invisible margin that a toolkit may leave around such a window for its shadow.
    virtual std::optional<double> titleBarInset(std::uint32_t window) = 0;
    // One image of `area` (global points, inside the window's frame and one display), scaled to
    // `pixelWidth` × `pixelHeight`, holding only the window's own pixels: parts that other windows
    // cover and the window system cannot show are left zero, never filled with another window's
    // pixels. The pointer is never drawn.
    virtual std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight)
        = 0;

    // The window a Wayland compositor shows under `point` on the shared screen (its owner where
    // told, and its content frame in global points), where it tells applications (sway); nothing
    // where it does not, or no window is there. Bounded in time. Window systems without a shared
    // screen have none.
    virtual std::optional<WindowListEntry> shownWindowAt(ScreenPoint point)
    {
        static_cast<void>(point);
        return std::nullopt;
    }

    // Told true when a capture begins to wait for the user's answer to the desktop's consent
    // dialog, and false when that wait ends; called on the capturing thread, never after it has
    // been replaced (empty: nobody is told). Window systems that ask nobody never call it.
    using ConsentObserver = std::function<void(bool waiting)>;
    virtual void setConsentObserver(ConsentObserver observer) { static_cast<void>(observer); }
    // Whether the desktop has given a consent that it keeps (a screen-sharing grant it restores),
    // so that it asks the user no more. Window systems that ask nobody keep none.
    virtual bool isConsentKept() const { return false; }
    // Ends the captures that wait on the desktop or the user now (they fail with CaptureFailed), so
    // that their threads can be joined. Any thread. Window systems that never wait have none.
    virtual void cancelWaitingCaptures() { }
};

} // namespace sayloft
