/*
 * An in-memory GlobalHotkeys for tests. The setters store the answers that later queries return.
 * registerHotkey checks the configured failures, then records a Registered entry. The returned
 * Registration erases that entry from the shared list when it is destroyed. Injected presses,
 * releases and keyboard changes go straight to the stored handlers.
 */
#include "hotkeys/FakeGlobalHotkeys.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace sayloft {

class FakeGlobalHotkeys::Registration final : public HotkeyRegistration
{
public:
    // Keeps a reference to the fake's list, so it must be destroyed before the fake, as the
    // interface requires of every registration.
    Registration(std::vector<Registered>& list, Registered entry)
        : m_list(list)
        , m_entry(entry)
    {
    }
    // Erases by value; registerHotkey refuses a chord already held, so at most one entry matches.
    ~Registration() override { std::erase(m_list, m_entry); }

private:
    std::vector<Registered>& m_list;
    Registered m_entry;
};

void FakeGlobalHotkeys::setTaken(std::set<HotkeyChord> taken)
{
    m_taken = std::move(taken);
}

void FakeGlobalHotkeys::setAvailable(bool available)
{
    m_available = available;
}

void FakeGlobalHotkeys::setServiceError(std::optional<HotkeyServiceError> error)
{
    m_serviceError = error;
}

void FakeGlobalHotkeys::setBindings(std::map<std::uint32_t, std::string> bindings)
{
    m_bindings = std::move(bindings);
}

void FakeGlobalHotkeys::setMissing(std::set<std::uint32_t> keyCodes)
{
    m_missing = std::move(keyCodes);
}

void FakeGlobalHotkeys::setKeyLabels(std::map<std::uint32_t, std::string> labels)
{
    m_labels = std::move(labels);
}

void FakeGlobalHotkeys::changeKeyboard()
{
    // Called through a copy, so a handler that replaces itself during the call still runs to its
    // end.
    const std::function<void()> current = m_keyboardHandler;
    if (current)
        current();
}

void FakeGlobalHotkeys::press(std::uint32_t id, std::optional<double> at)
{
    deliver(id, HotkeyTransition::Pressed, at);
}

void FakeGlobalHotkeys::release(std::uint32_t id, std::optional<double> at)
{
    deliver(id, HotkeyTransition::Released, at);
}

std::vector<FakeGlobalHotkeys::Registered> FakeGlobalHotkeys::registrations() const
{
    return m_registered;
}

bool FakeGlobalHotkeys::hasHandler() const
{
    return bool(m_handler);
}

bool FakeGlobalHotkeys::isAvailable() const
{
    return m_available;
}

std::optional<HotkeyServiceError> FakeGlobalHotkeys::serviceError() const
{
    return m_serviceError;
}

HotkeyRegistrationResult FakeGlobalHotkeys::registerHotkey(HotkeyChord chord, std::uint32_t id)
{
    // The order of the checks sets which error wins: a service error first, then a missing key
    // code (only while available), then Taken; with setAvailable(false) and a missing key code the
    // answer is Taken.
    if (m_serviceError)
        return HotkeyError::Unavailable;
    const bool held
        = std::any_of(m_registered.begin(), m_registered.end(), [&](const Registered& r) { return r.chord == chord; });
    if (m_available && m_missing.contains(chord.keyCode))
        return HotkeyError::NotOnKeyboard;
    if (!m_available || held || m_taken.contains(chord))
        return HotkeyError::Taken;
    const Registered entry { chord, id };
    m_registered.push_back(entry);
    // The handle keeps its own copy of the entry, which it finds again by value on release.
    return std::make_unique<Registration>(m_registered, entry);
}

void FakeGlobalHotkeys::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

std::map<std::uint32_t, std::string> FakeGlobalHotkeys::keyLabels() const
{
    return m_labels;
}

void FakeGlobalHotkeys::setKeySymbols(std::map<std::uint32_t, KeySymbols> symbols)
{
    m_symbols = std::move(symbols);
}

std::map<std::uint32_t, KeySymbols> FakeGlobalHotkeys::keySymbols() const
{
    return m_symbols;
}

std::map<std::uint32_t, std::string> FakeGlobalHotkeys::bindings() const
{
    return m_bindings;
}

void FakeGlobalHotkeys::setKeyboardHandler(std::function<void()> handler)
{
    m_keyboardHandler = std::move(handler);
}

void FakeGlobalHotkeys::deliver(std::uint32_t id, HotkeyTransition transition, std::optional<double> at)
{
    // Called through a copy for the same reason as the keyboard handler.
    const Handler current = m_handler;
    if (current)
        current(id, transition, at);
}

} // namespace sayloft
