#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace sayloft::test {

// Another application on the test X server: a plain Xlib client that grabs keys on the root
// window and reads the key presses its grabs bring. Modifiers are X11 masks, keys key symbols.
class OtherXClient
{
public:
    explicit OtherXClient(const std::string& displayName);
    ~OtherXClient();
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool isOpen() const;
    // Whether the server granted the grab (it refuses one that another client holds).
    bool grab(unsigned long keysym, unsigned int modifiers);
    void ungrab(unsigned long keysym, unsigned int modifiers);
    // Waits at most `timeoutMs` for a press of `keysym`.
    bool waitForKeyPress(unsigned long keysym, int timeoutMs = 5000);
    // The lock modifiers that are on now (Caps Lock, Num Lock), as X11 masks.
    unsigned int lockedModifiers();
    // The modifier that carries Num Lock on this server.
    unsigned int numLockMask();

private:
    Display* m_display = nullptr;
};

// Runs xdotool on the test display with `arguments` and waits (bounded) until it ends; whether it
// succeeded.
bool xdotool(const std::string& arguments);

} // namespace sayloft::test
