#pragma once

#include "capture/WindowCapture.h"

#include <memory>
#include <mutex>
#include <string>

namespace sayloft {

// The window list, pointer and window images of an X11 server. Keeps one connection, opened on
// first use and opened again after it was lost; a mutex serialises every call, so any thread may
// use it. A compositing manager's off-screen copy of a window is used when one runs; otherwise the
// window's visible part is read from the screen through shared memory.
class X11WindowCapture final : public WindowCapture
{
public:
    // `displayName` as in $DISPLAY; empty means the environment's display.
    explicit X11WindowCapture(std::string displayName = {});
    ~X11WindowCapture() override;

    std::vector<WindowListEntry> windowList() override;
    std::optional<ScreenPoint> pointerLocation() override;
    // The top-level child of the root that XQueryPointer names is the active window
    // (_NET_ACTIVE_WINDOW) or its window manager's frame around it.
    bool isPointerOnActiveWindow() override;
    bool hasCapturePermission() override { return true; } // X11 asks no permission
    std::vector<DisplayInfo> displays() override;
    std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) override;
    std::optional<double> titleBarInset(std::uint32_t window) override;
    std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight) override;

    // Whether a compositing manager owns the screen's compositing selection right now.
    bool isCompositing();

private:
    struct Connection;
    // The open connection, opened if needed; nullptr when the display cannot be reached.
    Connection* connection();

    std::string m_displayName;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
};

} // namespace sayloft
