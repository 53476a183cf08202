#pragma once

#include "Geometry.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace sayloft {

// The top-level window under a point, as the X server stacks them.
struct AtSpiTopWindow
{
    std::uint32_t window = 0;
    std::int32_t pid = 0; // 0 when the window does not say which process owns it
    ScreenRect frame;
    bool operator==(const AtSpiTopWindow&) const = default;
};

// One top-level window of a process, as the X server has it.
struct AtSpiClientWindow
{
    std::uint32_t window = 0;
    ScreenRect frame; // the window's own area on screen, without the window manager's frame
    std::string title; // UTF-8; _NET_WM_NAME, else WM_NAME
    // Left, right, top and bottom widths of the shadows a toolkit draws around its own window
    // decorations (_GTK_FRAME_EXTENTS); absent when it says nothing.
    std::optional<std::array<std::uint32_t, 4>> shadows;
};

// Asks the X server which top-level window lies on top at a point: the window manager's stacking
// list (_NET_CLIENT_LIST_STACKING) when there is one, else the root window's children, and the
// owner's process id from _NET_WM_PID. Keeps one X connection, opened on first use; safe to use
// from any thread (calls are serialised). Owned by the AT-SPI back end.
class AtSpiWindowStack
{
public:
    AtSpiWindowStack() = default;
    ~AtSpiWindowStack();
    AtSpiWindowStack(const AtSpiWindowStack&) = delete;
    AtSpiWindowStack& operator=(const AtSpiWindowStack&) = delete;

    // The topmost viewable window that holds the point; nothing without an X display or window there.
    std::optional<AtSpiTopWindow> topWindowAt(ScreenPoint point);
    // The viewable top-level windows of a process, bottom to top; empty without an X display.
    std::vector<AtSpiClientWindow> windowsOf(std::int32_t pid);
    // Where a window's area begins on screen now; nothing when it has gone.
    std::optional<ScreenPoint> originOf(std::uint32_t window);
    // Whether an X display can be reached.
    bool isAvailable();

private:
    bool connect();
    std::vector<std::uint32_t> topLevels();

    std::mutex m_mutex;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_stackingAtom = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint32_t m_nameAtom = 0;
    std::uint32_t m_utf8Atom = 0;
    std::uint32_t m_shadowAtom = 0;
};

} // namespace sayloft
