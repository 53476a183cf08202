#pragma once

#include "Geometry.h"

#include <cstdint>
#include <mutex>
#include <optional>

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
    // Whether an X display can be reached.
    bool isAvailable();

private:
    bool connect();

    std::mutex m_mutex;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_stackingAtom = 0;
    std::uint32_t m_pidAtom = 0;
};

} // namespace sayloft
