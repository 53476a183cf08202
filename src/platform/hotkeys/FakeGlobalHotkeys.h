#pragma once

#include "hotkeys/GlobalHotkeys.h"

#include <set>
#include <vector>

namespace sayloft {

// Test double: combinations marked as taken fail to register, key codes marked as missing are not on
// the keyboard, the live registrations are plain values, and a test injects presses and releases by
// id, sets the keys' labels, the system's bindings and a service error, and announces a keyboard
// change. Like the real layer it refuses a combination that is already registered. Main thread only.
class FakeGlobalHotkeys final : public GlobalHotkeys
{
public:
    struct Registered
    {
        HotkeyChord chord;
        std::uint32_t id = 0;
        bool operator==(const Registered&) const = default;
    };

    // Combinations that "another application" holds.
    void setTaken(std::set<HotkeyChord> taken);
    // Without a display every registration is Taken.
    void setAvailable(bool available);
    // What serviceError() answers; with an error set every registration is Unavailable.
    void setServiceError(std::optional<HotkeyServiceError> error);
    // What bindings() answers.
    void setBindings(std::map<std::uint32_t, std::string> bindings);
    // Key codes whose keys the layout lacks: registering them answers NotOnKeyboard.
    void setMissing(std::set<std::uint32_t> keyCodes);
    // What keyLabels() answers.
    void setKeyLabels(std::map<std::uint32_t, std::string> labels);
    // What keySymbols() answers.
    void setKeySymbols(std::map<std::uint32_t, KeySymbols> symbols);
    // Calls the keyboard handler, as a layout switch does.
    void changeKeyboard();

    // Deliver an event for `id` to the handler, as a key would, whether or not `id` is registered;
    // `at` is the time the window system would give it, if any.
    void press(std::uint32_t id, std::optional<double> at = std::nullopt);
    void release(std::uint32_t id, std::optional<double> at = std::nullopt);

    // The live registrations in the order they were made.
    std::vector<Registered> registrations() const;
    bool hasHandler() const;

    bool isAvailable() const override;
    std::optional<HotkeyServiceError> serviceError() const override;
    HotkeyRegistrationResult registerHotkey(HotkeyChord chord, std::uint32_t id) override;
    void setHandler(Handler handler) override;
    std::map<std::uint32_t, std::string> keyLabels() const override;
    std::map<std::uint32_t, KeySymbols> keySymbols() const override;
    std::map<std::uint32_t, std::string> bindings() const override;
    void setKeyboardHandler(std::function<void()> handler) override;

private:
    class Registration;
    void deliver(std::uint32_t id, HotkeyTransition transition, std::optional<double> at);

    std::set<HotkeyChord> m_taken;
    std::set<std::uint32_t> m_missing;
    std::map<std::uint32_t, std::string> m_labels;
    std::map<std::uint32_t, KeySymbols> m_symbols;
    std::map<std::uint32_t, std::string> m_bindings;
    std::optional<HotkeyServiceError> m_serviceError;
    std::function<void()> m_keyboardHandler;
    bool m_available = true;
    std::vector<Registered> m_registered;
    Handler m_handler;
};

} // namespace sayloft
