#pragma once

#include <string>
#include <vector>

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
    bool grabKeycode(unsigned int keycode, unsigned int modifiers);
    void ungrab(unsigned long keysym, unsigned int modifiers);
    // Waits at most `timeoutMs` for a press of `keysym`.
    bool waitForKeyPress(unsigned long keysym, int timeoutMs = 5000);
    // The lock modifiers that are on now (Caps Lock, Num Lock), as X11 masks.
    unsigned int lockedModifiers();
    // The modifier that carries Num Lock on this server.
    unsigned int numLockMask();
    // The key code that the key with XKB name `xkbName` ("TLDE") has in the server's keymap now; 0
    // when the keymap has no such key.
    unsigned int keycodeOf(const std::string& xkbName);
    // Every key code (8 to 255) that another client holds with exactly `modifiers`: the server
    // refuses this client's grab of it.
    std::vector<unsigned int> keycodesHeldByOthers(unsigned int modifiers);

private:
    Display* m_display = nullptr;
};

// Runs xdotool on the test display with `arguments` and waits (bounded) until it ends; whether it
// succeeded.
bool xdotool(const std::string& arguments);

// Runs `command` with sh on the test display (setxkbmap, xkbcomp) and waits (bounded) until it
// ends; whether it succeeded.
bool shell(const std::string& command);

} // namespace sayloft::test
