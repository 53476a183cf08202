#pragma once

#include <mutex>

// Xlib's own name for a connection, declared as Xlib does so that no Xlib header is needed here.
typedef struct _XDisplay Display;

namespace sayloft {

// Catches the X protocol errors of one connection while it lives (a window that vanished, a key
// another client has grabbed), instead of Xlib's default of ending the process. Xlib keeps one
// error handler for the whole process, so every part of the program that needs a trap uses this
// one: traps take turns through one lock, and errors of other connections go on to the handler
// that was installed before. Blocks for one round trip when made and when destroyed.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; whether any of it failed since the
    // last call.
    bool failed();

private:
    Display* m_display;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace sayloft
