/*
 * Answers questions about top-level windows from the X server over XCB. Every public method takes
 * the mutex and then calls connect, which opens the display on first use, reopens it after a
 * connection error, finds the root window of the display's default screen and interns the atoms
 * the readers need. topLevels gives the candidate windows bottom to top. topWindowAt searches them
 * from the top for the one under a point, and windowsOf keeps the viewable ones a process owns.
 * Every reply goes into a Reply so that it is freed on each path out.
 */
#include "AtSpiWindowStack.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace sayloft {

namespace {

// XCB hands back each reply in memory from malloc, which must be released with free; this
// unique_ptr frees it when it leaves scope.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// Created when missing: the connection keeps the atom for its lifetime, and a property that no
// window had set when it was opened (a toolkit's shadows before the first such window) would
// otherwise never be read.
std::uint32_t internAtom(xcb_connection_t* c, std::string_view name)
{
    // A failed reply gives XCB_ATOM_NONE, and every reader below treats that atom as a property
    // that is absent.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    const auto reply = owned(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> windowList(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom)
{
    std::vector<std::uint32_t> out;
    if (atom == XCB_ATOM_NONE) {
        return out;
    }
    // The length is counted in 32-bit units, so up to 65536 window ids are read.
    const auto cookie = xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1 << 16);
    const auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    // A property that is absent comes back with format 0, which leaves the list empty.
    if (!reply || reply->format != 32) {
        return out;
    }
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so a value of 12 bytes gives three window ids.
    out.assign(items, items + xcb_get_property_value_length(reply.get()) / 4);
    return out;
}

// Reads _NET_WM_PID from the window, then from its children, then from their children, and gives
// the first non-zero id. It gives 0 when none of these windows carries the property.
std::int32_t pidOf(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom, int depth = 0)
{
    if (atom == XCB_ATOM_NONE) {
        return 0;
    }
    const auto cookie = xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1);
    const auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        std::uint32_t pid = 0;
        std::memcpy(&pid, xcb_get_property_value(reply.get()), 4);
        // No process has a number past the signed range; such a value names none, as 0 does.
        return pid > 0x7fffffffU ? 0 : static_cast<std::int32_t>(pid);
    }
    // The depth stops at 2, so at most three levels are searched: the window, its children and
    // their children.
    if (depth >= 2) {
        return 0;
    }
    // A reparenting window manager's frame: the client window below it carries the id.
    const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) {
        return 0;
    }
    const auto* children = xcb_query_tree_children(tree.get());
    // query_tree lists children bottom to top, so the topmost child is tried first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (const auto pid = pidOf(c, children[i], atom, depth + 1)) {
            return pid;
        }
    }
    return 0;
}

// Reads at most 1024 32-bit units, so a value longer than 4096 bytes is cut. It gives an empty
// string when the property is absent, has another type or is not 8-bit, and the caller then falls
// back to another name.
std::string textProperty(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom, std::uint32_t type)
{
    if (atom == XCB_ATOM_NONE) {
        return {};
    }
    const auto cookie = xcb_get_property(c, 0, window, atom, type, 0, 1024);
    const auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The property must hold at least four 32-bit values (16 bytes), or nothing is given.
std::optional<std::array<std::uint32_t, 4>> cardinals4(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom)
{
    if (atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto cookie = xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4);
    const auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 4> out {};
    std::memcpy(out.data(), xcb_get_property_value(reply.get()), 16);
    return out;
}

} // namespace

AtSpiWindowStack::~AtSpiWindowStack()
{
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

// A connection that is still healthy is kept. One with an error is dropped and a new one is
// opened, so the back end recovers after the X server restarts.
bool AtSpiWindowStack::connect()
{
    if (m_connection) {
        if (!xcb_connection_has_error(m_connection)) {
            return true;
        }
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    int screenNumber = 0;
    // xcb_connect takes the display and screen from DISPLAY. It returns a connection object even
    // on failure, and that object must still be disconnected.
    auto* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Walks the roots to the screen the display names; rem reaching 0 means that screen is not in
    // the list.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_root = it.data->root;
    // Atoms belong to a connection, so they are interned again after every reconnect.
    m_stackingAtom = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    m_pidAtom = internAtom(c, "_NET_WM_PID");
    m_nameAtom = internAtom(c, "_NET_WM_NAME");
    m_utf8Atom = internAtom(c, "UTF8_STRING");
    m_shadowAtom = internAtom(c, "_GTK_FRAME_EXTENTS");
    return true;
}

// The caller must hold the mutex and have connected.
std::vector<std::uint32_t> AtSpiWindowStack::topLevels()
{
    // Bottom to top: the window manager's list, or the root's children when no manager runs.
    auto* c = m_connection;
    // The list is empty when no window manager sets the property, which triggers the fallback.
    std::vector<std::uint32_t> windows = windowList(c, m_root, m_stackingAtom);
    if (windows.empty()) {
        const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
        if (tree) {
            const auto* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    return windows;
}

std::vector<AtSpiClientWindow> AtSpiWindowStack::windowsOf(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    std::vector<AtSpiClientWindow> out;
    if (!connect() || pid <= 0) {
        return out;
    }
    auto* c = m_connection;
    // Each window costs several round trips in turn, so the time this takes grows with the number
    // of windows.
    for (const auto window : topLevels()) {
        const auto attribute = owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // The pid is read only for viewable windows, which saves its round trips on hidden ones.
        if (!attribute || attribute->map_state != XCB_MAP_STATE_VIEWABLE || pidOf(c, window, m_pidAtom) != pid) {
            continue;
        }
        const auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        // Translating the window's (0,0) into root coordinates gives its place on screen, however
        // deeply the window manager has reparented it.
        const auto origin
            = owned(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_root, 0, 0), nullptr));
        if (!geometry || !origin) {
            continue;
        }
        AtSpiClientWindow found;
        found.window = window;
        found.frame = ScreenRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        found.title = textProperty(c, window, m_nameAtom, m_utf8Atom);
        if (found.title.empty()) {
            // Falls back to the older WM_NAME property, read as type STRING.
            found.title = textProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        }
        found.shadows = cardinals4(c, window, m_shadowAtom);
        if (found.shadows) {
            // A toolkit's shadow lies inside its window: a larger value is not believed past the window's size.
            auto& [left, right, top, bottom] = *found.shadows;
            left = std::min<std::uint32_t>(left, geometry->width);
            right = std::min<std::uint32_t>(right, geometry->width);
            top = std::min<std::uint32_t>(top, geometry->height);
            bottom = std::min<std::uint32_t>(bottom, geometry->height);
        }
        out.push_back(std::move(found));
    }
    return out;
}

// Gives the position at the moment of the call, since windows move between calls. A window that no
// longer exists gives no translate reply.
std::optional<ScreenPoint> AtSpiWindowStack::originOf(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    if (!connect()) {
        return std::nullopt;
    }
    const auto origin = owned(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!origin) {
        return std::nullopt;
    }
    return ScreenPoint { static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y) };
}

bool AtSpiWindowStack::isAvailable()
{
    std::lock_guard lock(m_mutex);
    return connect();
}

// Picks the topmost viewable window that is not input-only and whose area holds the point. Its pid
// is 0 when no window in its tree carries _NET_WM_PID.
std::optional<AtSpiTopWindow> AtSpiWindowStack::topWindowAt(ScreenPoint point)
{
    std::lock_guard lock(m_mutex);
    if (!connect()) {
        return std::nullopt;
    }
    auto* c = m_connection;
    const auto windows = topLevels();
    // Ask about every window at once, then read the answers top first.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_translate_coordinates_cookie_t> origins;
    // Sending every request before reading any reply costs one wait on the server instead of three
    // for each window.
    for (const auto window : windows) {
        attributes.push_back(xcb_get_window_attributes(c, window));
        geometries.push_back(xcb_get_geometry(c, window));
        origins.push_back(xcb_translate_coordinates(c, window, m_root, 0, 0));
    }
    std::optional<AtSpiTopWindow> found;
    // Walks from the top. For windows [A, B, C] with the point inside A and C, C is found at n =
    // 2, and the replies of B and A are still read and freed so that none stays queued on the
    // connection.
    for (std::size_t n = windows.size(); n-- > 0;) {
        const auto attribute = owned(xcb_get_window_attributes_reply(c, attributes[n], nullptr));
        const auto geometry = owned(xcb_get_geometry_reply(c, geometries[n], nullptr));
        const auto origin = owned(xcb_translate_coordinates_reply(c, origins[n], nullptr));
        if (found || !attribute || !geometry || !origin || attribute->map_state != XCB_MAP_STATE_VIEWABLE
            || attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        const ScreenRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (frame.contains(point)) {
            found = AtSpiTopWindow { windows[n], pidOf(c, windows[n], m_pidAtom), frame };
        }
    }
    return found;
}

} // namespace sayloft
