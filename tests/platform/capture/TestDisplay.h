#pragma once

#include "Geometry.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

struct WindowOptions
{
    // _NET_WM_PID; its lowest 32 bits are written, so a test can set any value a window may set.
    std::optional<std::int64_t> pid = 4242;
    bool mapped = true;
    bool overrideRedirect = false;
    std::optional<double> opacity;
    // Properties a window manager or a toolkit sets: _NET_FRAME_EXTENTS, _GTK_FRAME_EXTENTS (left,
    // right, top, bottom) and _MOTIF_WM_HINTS (flags, functions, decorations, input mode, status).
    std::vector<unsigned long> frameExtents;
    std::vector<unsigned long> gtkFrameExtents;
    std::vector<unsigned long> motifHints;
};

// A client of the test X server that opens plain X11 windows whose content is a fixed image (the
// server repaints it by itself), moves the pointer and can act as a compositing manager.
class TestDisplay
{
public:
    explicit TestDisplay(const std::string& displayName);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool isOpen() const;
    // A top-level window at `rect` showing `content` (scaled to fit); mapped above all others.
    std::uint32_t createWindow(const ScreenRect& rect, const QImage& content, const WindowOptions& options = {});
    std::uint32_t createWindow(const ScreenRect& rect, QColor colour, const WindowOptions& options = {});
    void destroyWindow(std::uint32_t window);
    void raise(std::uint32_t window);
    void movePointer(int x, int y);
    // Redirects every top-level window off screen and claims the compositing selection, as a
    // compositing manager does. The screen itself then shows nothing of them.
    void becomeCompositor();
    // Waits until the server has done everything asked so far.
    void sync();
    // What the screen shows in `rect` now (the root window's pixels, every window on it included);
    // a null image when the rectangle is not on the screen.
    QImage screen(const ScreenRect& rect) const;
    // Where the tray icon of process `pid` is on screen: a small window of that process (at most
    // 64 × 64, its _NET_WM_PID) that is viewable, as once a tray host has embedded it; absent else.
    std::optional<ScreenRect> trayIconOf(std::int64_t pid) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft::test
