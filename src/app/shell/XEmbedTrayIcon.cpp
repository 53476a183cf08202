#include "shell/XEmbedTrayIcon.h"

#include "desktop/X11Display.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sayloft {

namespace {

// What the system tray protocol asks of an icon's window and its dock request.
constexpr std::uint32_t kRequestDock = 0; // SYSTEM_TRAY_REQUEST_DOCK
constexpr std::uint32_t kXEmbedVersion = 0;
constexpr std::uint32_t kXEmbedMapped = 1; // the tray maps the window once it is embedded
constexpr std::uint32_t kXEmbedEmbeddedNotify = 0; // the tray's message once it has embedded the window

// The depth of the visual `id` on the connection's screens; 0 when no screen has it.
int depthOfVisual(xcb_connection_t* c, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) {
                    return depths.data->depth;
                }
            }
        }
    }
    return 0;
}

// The visual a tray asks its icons to use (_NET_SYSTEM_TRAY_VISUAL); 0 when it names none.
xcb_visualid_t trayVisual(xcb_connection_t* c, xcb_window_t tray)
{
    const xcb_atom_t property = X11Display::atom(c, "_NET_SYSTEM_TRAY_VISUAL");
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, tray, property, XCB_ATOM_VISUALID, 0, 1), nullptr);
    xcb_visualid_t visual = 0;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_VISUALID && xcb_get_property_value_length(reply) >= 4) {
        visual = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return visual;
}

} // namespace

XEmbedTrayIcon::XEmbedTrayIcon()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::Tool)
{
    setObjectName(QStringLiteral("xembedTrayIcon"));
    // The window is never active, yet the tooltip shows.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // A tray gives its icons their size; a common one until it does.
    resize(22, 22);
}

XEmbedTrayIcon::~XEmbedTrayIcon() = default;

void XEmbedTrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    update();
}

std::uint32_t XEmbedTrayIcon::currentTray() const
{
    xcb_connection_t* c = X11Display::connection();
    if (!c || m_selection == XCB_ATOM_NONE) {
        return 0;
    }
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
    const std::uint32_t owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}

bool XEmbedTrayIcon::dockedInCurrentTray() const
{
    return m_tray != 0 && currentTray() == m_tray;
}

bool XEmbedTrayIcon::dock()
{
    xcb_connection_t* c = X11Display::connection();
    if (!c || m_tray != 0) {
        return false;
    }
    // Qt connects to the display's default screen, which is the first on every current server.
    m_selection = X11Display::atom(c, "_NET_SYSTEM_TRAY_S0");
    const std::uint32_t tray = currentTray();
    if (tray == 0) {
        return false;
    }
    // A transparent window only where the tray offers a visual with an alpha channel; else the
    // window shows the tray's own background behind the icon.
    m_translucent = depthOfVisual(c, trayVisual(c, tray)) == 32;
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    const auto window = static_cast<xcb_window_t>(winId());
    if (!m_translucent) {
        const std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &parentRelative);
    }
    m_xembed = X11Display::atom(c, "_XEMBED");
    const xcb_atom_t info = X11Display::atom(c, "_XEMBED_INFO");
    const std::array<std::uint32_t, 2> infoValue { kXEmbedVersion, kXEmbedMapped };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, info, info, 32, infoValue.size(), infoValue.data());

    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = tray;
    request.type = X11Display::atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kRequestDock;
    request.data.data32[2] = window;
    // Checked: the tray may have gone since it was asked for; that is an answer, not a fault.
    xcb_generic_error_t* error = xcb_request_check(c,
        xcb_send_event_checked(c, 0, tray, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request)));
    if (error) {
        std::free(error);
        return false;
    }
    m_tray = tray;
    // The tray's end reaches Qt's connection, where the tray tracker hears it and the owner docks
    // the icon again in the next tray. Checked: the tray may be gone already.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, tray, XCB_CW_EVENT_MASK, &structure)));
    // Shown once the tray has made the window its child (nativeEvent): shown now, it would stand
    // alone at the screen's top left corner until the tray takes it, for as long as a busy tray
    // takes to answer, and a click meant for it there would reach nothing.
    xcb_flush(c);
    return true;
}

bool XEmbedTrayIcon::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType == "xcb_generic_event_t" && m_tray != 0 && !isVisible()) {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto window = static_cast<xcb_window_t>(winId());
        bool taken = false;
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            // The tray says it has embedded the window, as the embedding protocol asks of it.
            const auto* said = reinterpret_cast<const xcb_client_message_event_t*>(event);
            taken = said->window == window && said->type == m_xembed && said->format == 32
                && said->data.data32[1] == kXEmbedEmbeddedNotify;
        } else if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // Mapped by the tray, which does so once the window is its child.
            taken = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window;
        }
        if (taken) {
            // After Qt has taken the event in.
            QMetaObject::invokeMethod(this, &QWidget::show, Qt::QueuedConnection);
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void XEmbedTrayIcon::takeBackground()
{
    xcb_connection_t* c = X11Display::connection();
    if (m_translucent || !c || m_tray == 0 || !screen()) {
        return;
    }
    // The server paints the window with its parent's background; that picture is what the icon
    // is drawn on.
    xcb_clear_area(c, 0, static_cast<xcb_window_t>(winId()), 0, 0, 0, 0);
    m_background = screen()->grabWindow(winId());
}

void XEmbedTrayIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_translucent && !m_background.isNull()) {
        painter.drawPixmap(rect(), m_background);
    }
    const int side = std::min(width(), height());
    if (side <= 0 || m_icon.isNull()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap picture = m_icon.pixmap(QSize(side, side), ratio);
    const QSize wanted = QSize(side, side) * ratio;
    if (picture.size() != wanted) {
        // A tray may ask for a size the icon has no picture of.
        picture = picture.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    const QSize shown = picture.deviceIndependentSize().toSize();
    painter.drawPixmap(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), picture);
}

void XEmbedTrayIcon::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // Where the server says the pointer is: the tray moved the window where Qt cannot follow.
        emit activated(QCursor::pos());
    }
}

bool XEmbedTrayIcon::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        takeBackground();
    }
    return handled;
}

} // namespace sayloft
