#pragma once

namespace sayloft::test {

// Grabs the keyboard of the display that DISPLAY names, as a global shortcut held down does, until
// this goes away. Toolkits see their window lose the keyboard focus meanwhile. Main thread.
class KeyboardGrab
{
public:
    KeyboardGrab();
    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    // Whether the X server granted the grab.
    bool isHeld() const { return m_held; }

private:
    void* m_display = nullptr; // Xlib's Display, kept out of the header
    bool m_held = false;
};

} // namespace sayloft::test
