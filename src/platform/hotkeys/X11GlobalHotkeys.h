#pragma once

#include "hotkeys/GlobalHotkeys.h"

#include <memory>
#include <string>

namespace sayloft {

// Global hot keys on X11: passive key grabs on the root window of an X connection of its own,
// read through a socket notifier on the main thread's event loop (whatever Qt platform plugin
// runs, the offscreen one included), so it adds no wake-ups while no key is pressed. A stored key
// code is grabbed on the key code that its physical key (found by XKB key name) has in the current
// keymap, and grabbed again on the new one when the keymap changes. Each combination is grabbed
// with and without Caps Lock and Num Lock. Detectable auto-repeat is on and a press of a key that
// is already down is dropped, so a held key gives one press and one release. Lives on the main
// thread; made and owned by the application's composition root.
class X11GlobalHotkeys final : public GlobalHotkeys
{
public:
    // `displayName` as in $DISPLAY; empty means the environment's display. Connects at once; when
    // that fails, or the server has no keyboard extension, the object stays unavailable.
    explicit X11GlobalHotkeys(std::string displayName = {});
    ~X11GlobalHotkeys() override;

    bool isAvailable() const override;
    // NoDisplay when unavailable.
    std::optional<HotkeyServiceError> serviceError() const override;
    HotkeyRegistrationResult registerHotkey(HotkeyChord chord, std::uint32_t id) override;
    void setHandler(Handler handler) override;
    std::map<std::uint32_t, std::string> keyLabels() const override;
    std::map<std::uint32_t, KeySymbols> keySymbols() const override;
    // Always empty: the grabbed combination is the trigger.
    std::map<std::uint32_t, std::string> bindings() const override { return {}; }
    void setKeyboardHandler(std::function<void()> handler) override;

private:
    struct Impl;
    class Registration;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft
