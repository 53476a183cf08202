#include "desktop/X11TrayManager.h"

#include "desktop/X11Display.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace sayloft {

X11TrayManager::X11TrayManager(QObject* parent)
    : QObject(parent)
{
    xcb_connection_t* c = X11Display::connection();
    if (!c) {
        return;
    }
    // Qt connects to the display's default screen, which is the first on every current server.
    m_selection = X11Display::atom(c, "_NET_SYSTEM_TRAY_S0");
    m_manager = X11Display::atom(c, "MANAGER");
    // A new tray announces itself to the root window's structure listeners: be one, keeping
    // whatever else Qt listens for there.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr)) {
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11TrayManager::~X11TrayManager()
{
    if (m_selection != XCB_ATOM_NONE && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11TrayManager::isPresent() const
{
    xcb_connection_t* c = X11Display::connection();
    return c && m_selection != XCB_ATOM_NONE && X11Display::isSelectionOwned(c, m_selection);
}

bool X11TrayManager::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_selection == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    bool relevant = false;
    if (type == XCB_CLIENT_MESSAGE) {
        // A tray that takes the selection tells every client on the root window, naming it.
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        relevant = client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection;
    } else if (type == XCB_DESTROY_NOTIFY) {
        // Qt follows the tray's window, so its end reaches this connection; our own windows'
        // ends are few and asking again costs one round trip.
        relevant = true;
    }
    if (relevant && !m_queued) {
        // Later: Qt's own tray code sees the event first and embeds or drops its icon.
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                emit changed();
            },
            Qt::QueuedConnection);
    }
    return false;
}

} // namespace sayloft
