/*
 * Routes the X errors of one display to one process-wide slot while a trap lives. The constructor
 * takes the lock, flushes, installs the handler and keeps the previous one. failed() flushes, then
 * reads and clears the error. The destructor flushes again and restores the previous handler
 * before the lock is released.
 */
#include "x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <mutex>

namespace sayloft {
namespace {

// Xlib calls its error handler without user data, so the trap keeps its state in one place.
struct TrapState
{
    std::mutex mutex;
    Display* display = nullptr;
    int errorCode = 0;
    XErrorHandler previous = nullptr;
};

TrapState& trapState()
{
    static TrapState state;
    return state;
}

int trapHandler(Display* display, XErrorEvent* event)
{
    TrapState& state = trapState();
    if (display == state.display) {
        // Only the first error is kept until failed() clears it.
        if (state.errorCode == 0)
            state.errorCode = event->error_code;
        return 0;
    }
    return state.previous ? state.previous(display, event) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
    , m_lock(trapState().mutex)
{
    // Flushing first lets the errors of earlier requests reach the handler that was in place
    // before.
    XSync(m_display, False);
    TrapState& state = trapState();
    state.display = m_display;
    state.errorCode = 0;
    state.previous = XSetErrorHandler(trapHandler);
}

X11ErrorTrap::~X11ErrorTrap()
{
    // The lock member is released only after this body has restored the previous handler, so the
    // next trap never sees a half-reset state.
    XSync(m_display, False);
    TrapState& state = trapState();
    XSetErrorHandler(state.previous);
    state.display = nullptr;
    state.previous = nullptr;
}

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    TrapState& state = trapState();
    const bool failed = state.errorCode != 0;
    state.errorCode = 0;
    return failed;
}

} // namespace sayloft
