/*
 * Gives tests a second, independent X client on the test display, with its own Xlib connection. It
 * grabs and releases keys on the root window under an X11ErrorTrap, so a grab the server refuses
 * shows as failure. It reads the presses its grabs deliver and looks up XKB keymap and lock state.
 * xdotool and shell run outside programs through QProcess and count as success only on a normal
 * exit with code 0 within their time bound.
 */
#include "OtherXClient.h"
#include "x11/X11ErrorTrap.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstring>

namespace sayloft::test {

OtherXClient::OtherXClient(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.c_str()))
{
}

OtherXClient::~OtherXClient()
{
    // XOpenDisplay leaves the pointer null when the display cannot be opened. The other methods
    // use it unchecked, so they expect isOpen() to be true.
    if (m_display)
        XCloseDisplay(m_display);
}

bool OtherXClient::isOpen() const
{
    return m_display != nullptr;
}

bool OtherXClient::grab(unsigned long keysym, unsigned int modifiers)
{
    return grabKeycode(XKeysymToKeycode(m_display, keysym), modifiers);
}

bool OtherXClient::grabKeycode(unsigned int keycode, unsigned int modifiers)
{
    Display* d = m_display;
    X11ErrorTrap trap(d);
    XGrabKey(d, int(keycode), modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    // The trap catches the error the server sends for a refused grab. Its failed() turns that
    // error into this client's answer.
    return !trap.failed();
}

void OtherXClient::ungrab(unsigned long keysym, unsigned int modifiers)
{
    Display* d = m_display;
    XUngrabKey(d, XKeysymToKeycode(d, keysym), modifiers, DefaultRootWindow(d));
    // XSync waits until the server has processed the ungrab, so another client's grab of the same
    // key straight after already finds it free.
    XSync(d, False);
}

bool OtherXClient::waitForKeyPress(unsigned long keysym, int timeoutMs)
{
    Display* d = m_display;
    const KeyCode keycode = XKeysymToKeycode(d, keysym);
    QDeadlineTimer deadline(timeoutMs);
    // Queued events are drained first, and any that are not a press of this key are dropped. Then
    // poll sleeps on the connection's socket for the time left, so new data wakes the loop without
    // spinning.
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
    // Only the locked modifiers are returned, not the ones merely held down.
    return state.locked_mods;
}

unsigned int OtherXClient::numLockMask()
{
    return XkbKeysymToModifiers(m_display, XK_Num_Lock);
}

unsigned int OtherXClient::keycodeOf(const std::string& xkbName)
{
    XkbDescPtr keymap = XkbGetMap(m_display, 0, XkbUseCoreKbd);
    if (!keymap)
        return 0;
    unsigned int found = 0;
    if (XkbGetNames(m_display, XkbKeyNamesMask, keymap) == Success) {
        for (int keycode = keymap->min_key_code; keycode <= keymap->max_key_code; ++keycode) {
            // XKB key names fill up to XkbKeyNameLength characters without needing a terminator,
            // so the comparison is bounded. If several key codes match, the highest one wins.
            if (std::strncmp(keymap->names->keys[keycode].name, xkbName.c_str(), XkbKeyNameLength) == 0)
                found = unsigned(keycode);
        }
    }
    // Passing True frees the names together with the keymap.
    XkbFreeKeyboard(keymap, 0, True);
    return found;
}

std::vector<unsigned int> OtherXClient::keycodesHeldByOthers(unsigned int modifiers)
{
    Display* d = m_display;
    std::vector<unsigned int> held;
    // Key codes below 8 are not valid in X, so the scan starts at 8. Each successful trial grab is
    // released at once, so this client ends up holding none of them.
    for (unsigned int keycode = 8; keycode <= 255; ++keycode) {
        X11ErrorTrap trap(d);
        XGrabKey(d, int(keycode), modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
        if (trap.failed())
            held.push_back(keycode);
        else
            XUngrabKey(d, int(keycode), modifiers, DefaultRootWindow(d));
    }
    // Flushes the trial ungrabs and waits for the server, so no trial grab lingers when the list
    // is returned.
    XSync(d, False);
    return held;
}

bool xdotool(const std::string& arguments)
{
    QProcess process;
    // startCommand splits the string into program and arguments itself, with no shell in between.
    // The process has 10 s to finish.
    process.startCommand(QStringLiteral("xdotool ") + QString::fromStdString(arguments));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool shell(const std::string& command)
{
    QProcess process;
    // Going through sh -c lets the command use pipes and redirection. The process has 20 s to
    // finish.
    process.start(QStringLiteral("sh"), { QStringLiteral("-c"), QString::fromStdString(command) });
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace sayloft::test
