/*
 * Maps the program's shortcut slots onto GlobalHotkeys, keeping each slot's registration handle
 * and its press and release actions in maps keyed by slot. The handler installed at construction
 * turns each key event into fire or release; events without a time take the clock's uptime.
 * Because the slot's value doubles as the hotkey id, events map straight back to slots.
 */
#include "settings/HotkeyManager.h"

#include "Clock.h"

#include <utility>
#include <variant>

namespace sayloft {
namespace {

// Runs a copy of the action that `actions` holds for `slot`, if any: the action may register the
// slot again, which replaces what the table holds while it runs.
void run(const std::map<HotkeySlot, HotkeyManager::Action>& actions, HotkeySlot slot, double at)
{
    const auto found = actions.find(slot);
    // An empty std::function counts as no action.
    if (found == actions.end() || !found->second)
        return;
    const HotkeyManager::Action action = found->second;
    action(at);
}

} // namespace

HotkeyManager::HotkeyManager(GlobalHotkeys& hotkeys, const Clock& clock)
    : m_hotkeys(hotkeys)
    , m_clock(clock)
{
    // Captures this, which is why the destructor removes the handler before anything else goes.
    m_hotkeys.setHandler([this](std::uint32_t id, HotkeyTransition transition, std::optional<double> at) {
        const double when = at.value_or(m_clock.now());
        if (transition == HotkeyTransition::Pressed)
            fire(id, when);
        else
            release(id, when);
    });
}

HotkeyManager::~HotkeyManager()
{
    // The handler is cleared first, so no event reaches a manager being torn down; clearing the
    // registrations then gives the keys back.
    m_hotkeys.setHandler({});
    m_refs.clear();
}

HotkeyManager::Registration HotkeyManager::registerSlot(
    Slot slot, const std::optional<HotkeyCombo>& combo, Action action, Action releaseAction)
{
    // The old key is released before the new one is asked for, and the slot stays without actions
    // on every failure path below.
    m_refs.erase(slot);
    m_actions.erase(slot);
    m_releaseActions.erase(slot);
    if (!combo)
        return Registration::Off;
    HotkeyRegistrationResult result
        = m_hotkeys.registerHotkey({ combo->keyCode, combo->modifiers }, static_cast<std::uint32_t>(slot));
    if (const auto* error = std::get_if<HotkeyError>(&result)) {
        switch (*error) {
        case HotkeyError::NotOnKeyboard:
            return Registration::NotOnKeyboard;
        case HotkeyError::Unavailable:
            return Registration::Unavailable;
        case HotkeyError::Taken:
            // Falls through to the Taken return, as does any error value not listed here.
            break;
        }
        return Registration::Taken;
    }
    auto* registration = std::get_if<std::unique_ptr<HotkeyRegistration>>(&result);
    // A success without a handle is treated like a taken key.
    if (!registration || !*registration)
        return Registration::Taken;
    m_refs[slot] = std::move(*registration);
    m_actions[slot] = std::move(action);
    // An empty release action is not stored, so a release of this slot finds nothing to run.
    if (releaseAction)
        m_releaseActions[slot] = std::move(releaseAction);
    return Registration::Registered;
}

void HotkeyManager::fire(std::uint32_t id, double at)
{
    const std::optional<Slot> slot = hotkeySlotFromId(id);
    if (!slot)
        return;
    if (*slot != Slot::HoldKey) {
        const auto last = m_lastFire.find(*slot);
        // With an accepted press at 10.0, a press at 10.2 (0.2 < 0.3) is dropped and the stamp
        // stays 10.0; a press at 10.35 runs and moves it. Stamps survive re-registration of the
        // slot.
        if (last != m_lastFire.end() && at - last->second < kRepeatGuard)
            return;
        m_lastFire[*slot] = at;
    }
    run(m_actions, *slot, at);
}

void HotkeyManager::release(std::uint32_t id, double at)
{
    // An id of no slot is ignored.
    if (const std::optional<Slot> slot = hotkeySlotFromId(id))
        run(m_releaseActions, *slot, at);
}

} // namespace sayloft
