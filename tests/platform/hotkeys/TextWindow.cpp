#include "TextWindow.h"

#include <QDeadlineTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

namespace sayloft::test {
namespace {

// Waits at most until `deadline` for the next event.
bool nextEvent(Display* d, XEvent& event, const QDeadlineTimer& deadline)
{
    while (XPending(d) == 0) {
        if (deadline.hasExpired())
            return false;
        pollfd p { ConnectionNumber(d), POLLIN, 0 };
        poll(&p, 1, int(deadline.remainingTime()));
    }
    XNextEvent(d, &event);
    return true;
}

} // namespace

TextWindow::TextWindow(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.c_str()))
{
    if (!m_display)
        return;
    Display* d = m_display;
    m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 40, 0, 0, 0);
    XSelectInput(d, m_window, KeyPressMask | StructureNotifyMask);
    XMapWindow(d, m_window);
    const QDeadlineTimer deadline(5000);
    XEvent event;
    while (nextEvent(d, event, deadline)) {
        if (event.type == MapNotify) {
            XSetInputFocus(d, m_window, RevertToParent, CurrentTime);
            XSync(d, False);
            m_ready = true;
            break;
        }
    }
}

TextWindow::~TextWindow()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool TextWindow::isReady() const
{
    return m_ready;
}

std::vector<std::string> TextWindow::typedUntilReturn(int timeoutMs)
{
    std::vector<std::string> typed;
    const QDeadlineTimer deadline(timeoutMs);
    XEvent event;
    while (m_display && nextEvent(m_display, event, deadline)) {
        if (event.type != KeyPress)
            continue;
        KeySym keysym = NoSymbol;
        char text[16] = {};
        XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
        if (keysym == XK_Return)
            return typed;
        const char* name = XKeysymToString(keysym);
        typed.push_back(name ? name : "NoSymbol");
    }
    return {};
}

} // namespace sayloft::test
