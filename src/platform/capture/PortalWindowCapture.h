#pragma once

#include "capture/WindowCapture.h"

#include <QString>
#include <QThread>

#include <mutex>
#include <string>

namespace sayloft {

// Window images in a Wayland session, through the desktop portal's Screenshot interface: one
// screenshot of the whole desktop, taken without the portal's own dialog (the portal asks the user
// for consent where the desktop wants it), cut to the asked area within the window's frame. Parts
// that X11 windows in front of the window cover are blanked; windows that only the compositor knows
// cannot be told apart. The window list, pointer, displays, frames and title bars come from
// `windows` (the X11 layer on the session's X server). The portal's replies are heard on a thread
// of this object's own, so captureWindow() may block any thread but that one, up to the time-out;
// one screenshot at a time. Owned by the application's composition root.
class PortalWindowCapture final : public WindowCapture
{
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.Screenshot";
    // How long a screenshot may take, the user's answer to a consent dialog included.
    static constexpr int kDefaultTimeoutMs = 30000;

    // `windows` must outlive this object. `busAddress` empty: the session bus.
    explicit PortalWindowCapture(WindowCapture& windows, QString busAddress = {}, int timeoutMs = kDefaultTimeoutMs);
    ~PortalWindowCapture() override;

    std::vector<WindowListEntry> windowList() override;
    std::optional<ScreenPoint> pointerLocation() override;
    bool isPointerOnActiveWindow() override;
    // True: the portal asks the user itself, request by request; a refusal answers PermissionDenied.
    bool hasCapturePermission() override { return true; }
    std::vector<DisplayInfo> displays() override;
    std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) override;
    std::optional<double> titleBarInset(std::uint32_t window) override;
    // PermissionDenied when the user refused or cancelled, DisplayUnavailable without a portal,
    // CaptureFailed when the portal's answer cannot be read (not a local PNG file) or it takes too long.
    std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight) override;

    // The image file a portal's `uri` names, read once: a file:// URI of a local, absolute, clean
    // path to a regular file (no link followed) holding a PNG. When `scratchFolder` (absolute,
    // clean) is not empty and holds the file, the file is deleted after reading; any other file is
    // left where it is. Any thread.
    static std::variant<RgbaImage, CaptureError> loadScreenshot(const QString& uri, const QString& scratchFolder);

private:
    class Listener;

    WindowCapture& m_windows;
    int m_timeoutMs;
    std::mutex m_mutex; // one screenshot at a time
    QThread m_thread;
    Listener* m_listener; // lives on m_thread, which deletes it when it finishes
};

} // namespace sayloft
