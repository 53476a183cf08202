/*
 * Sets and queries window-manager state over X11. The reachability test opens its own short-lived
 * connection. The compositor check and the panel hints use the shared connection from X11Display,
 * and answer false or do nothing when it gives none. setFloatingPanelState reads the window's
 * current _NET_WM_STATE atoms, appends the four panel states not yet there, writes the merged list
 * back, sets the desktop number and flushes.
 */
#include "desktop/X11WindowHints.h"

#include "desktop/X11Display.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sayloft::X11WindowHints {

bool isDisplayReachable()
{
    // A throwaway connection, since the application's own does not exist yet; the error state, not
    // only the pointer, tells whether a server answered.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reachable = probe && xcb_connection_has_error(probe) == 0;
    if (probe) {
        xcb_disconnect(probe);
    }
    return reachable;
}

bool hasCompositor()
{
    xcb_connection_t* c = X11Display::connection();
    if (!c) {
        return false;
    }
    // An atom that could not be looked up counts as no compositor.
    const xcb_atom_t selection = X11Display::atom(c, "_NET_WM_CM_S0");
    return selection != XCB_ATOM_NONE && X11Display::isSelectionOwned(c, selection);
}

void setFloatingPanelState(std::uint32_t window)
{
    xcb_connection_t* c = X11Display::connection();
    if (!c || window == 0) {
        return;
    }
    const xcb_atom_t stateAtom = X11Display::atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    // Reads up to 1024 32-bit values; a missing property, or one of another type or format, leaves
    // the list empty, so only the panel states are written.
    xcb_get_property_reply_t* existing
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (existing && existing->format == 32 && existing->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(existing));
        // The value length is in bytes, so 12 bytes give 3 atoms.
        states.assign(values, values + xcb_get_property_value_length(existing) / 4);
    }
    std::free(existing);
    for (const char* name :
        { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE" }) {
        const xcb_atom_t wanted = X11Display::atom(c, name);
        // Skipping atoms already present keeps the list from growing when this runs before every
        // show.
        if (wanted != XCB_ATOM_NONE && std::find(states.begin(), states.end(), wanted) == states.end()) {
            states.push_back(wanted);
        }
    }
    // REPLACE with the merged list keeps the states already on the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(states.size()), states.data());
    // Sticky also through the desktop number, which some window managers read instead.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Display::atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32,
        1, &allDesktops);
    // Sends the queued changes now, before the caller maps the window.
    xcb_flush(c);
}

} // namespace sayloft::X11WindowHints
