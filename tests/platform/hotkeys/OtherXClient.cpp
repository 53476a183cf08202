#include "OtherXClient.h"
#include "x11/X11ErrorTrap.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

namespace sayloft::test {

OtherXClient::OtherXClient(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.c_str()))
{
}

OtherXClient::~OtherXClient()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool OtherXClient::isOpen() const
{
    return m_display != nullptr;
}

bool OtherXClient::grab(unsigned long keysym, unsigned int modifiers)
{
    Display* d = m_display;
    X11ErrorTrap trap(d);
    XGrabKey(d, XKeysymToKeycode(d, keysym), modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    return !trap.failed();
}

void OtherXClient::ungrab(unsigned long keysym, unsigned int modifiers)
{
    Display* d = m_display;
    XUngrabKey(d, XKeysymToKeycode(d, keysym), modifiers, DefaultRootWindow(d));
    XSync(d, False);
}

bool OtherXClient::waitForKeyPress(unsigned long keysym, int timeoutMs)
{
    Display* d = m_display;
    const KeyCode keycode = XKeysymToKeycode(d, keysym);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == KeyPress && event.xkey.keycode == keycode)
                return true;
        }
        pollfd p { ConnectionNumber(d), POLLIN, 0 };
        poll(&p, 1, int(deadline.remainingTime()));
    }
    return false;
}

unsigned int OtherXClient::lockedModifiers()
{
    XkbStateRec state {};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    return state.locked_mods;
}

unsigned int OtherXClient::numLockMask()
{
    return XkbKeysymToModifiers(m_display, XK_Num_Lock);
}

bool xdotool(const std::string& arguments)
{
    QProcess process;
    process.startCommand(QStringLiteral("xdotool ") + QString::fromStdString(arguments));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace sayloft::test
