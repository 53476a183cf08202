/*
 * Thin helpers over Qt's X connection. `connection()` asks the running QGuiApplication for its X11
 * native interface. The other two each make one blocking request, read the answer and free the
 * reply.
 */
#include "desktop/X11Display.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace sayloft::X11Display {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t atom(xcb_connection_t* c, std::string_view name)
{
    // `only_if_exists` is 0, so the server makes the atom when it has none; a failed request gives
    // `XCB_ATOM_NONE`.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool isSelectionOwned(xcb_connection_t* c, std::uint32_t selection)
{
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A missing reply counts as no owner.
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace sayloft::X11Display
