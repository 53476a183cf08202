/*
 * Opens a separate X connection and grabs the keyboard on its root window until destruction; the
 * destructor releases the grab only if the server granted it, then closes the connection.
 */
#include "KeyboardGrab.h"

#include <X11/Xlib.h>

namespace sayloft::test {

KeyboardGrab::KeyboardGrab()
{
    Display* display = XOpenDisplay(nullptr);
    m_display = display;
    if (!display) {
        return;
    }
    m_held = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime)
        == GrabSuccess;
    XSync(display, False);
}

KeyboardGrab::~KeyboardGrab()
{
    auto* display = static_cast<Display*>(m_display);
    if (!display) {
        return;
    }
    if (m_held) {
        XUngrabKeyboard(display, CurrentTime);
    }
    XCloseDisplay(display);
}

} // namespace sayloft::test
