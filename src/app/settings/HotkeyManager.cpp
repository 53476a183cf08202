#include "settings/HotkeyManager.h"

#include "Clock.h"

#include <utility>
#include <variant>

namespace sayloft {
namespace {

// Runs a copy of the action that `actions` holds for `slot`, if any: the action may register the
// slot again, which replaces what the table holds while it runs.
void run(const std::map<HotkeySlot, HotkeyManager::Action>& actions, HotkeySlot slot)
{
    const auto found = actions.find(slot);
    if (found == actions.end() || !found->second)
        return;
    const HotkeyManager::Action action = found->second;
    action();
}

} // namespace

HotkeyManager::HotkeyManager(GlobalHotkeys& hotkeys, const Clock& clock)
    : m_hotkeys(hotkeys)
    , m_clock(clock)
{
    m_hotkeys.setHandler([this](std::uint32_t id, HotkeyTransition transition) {
        if (transition == HotkeyTransition::Pressed)
            fire(id);
        else
            release(id);
    });
}

HotkeyManager::~HotkeyManager()
{
    m_hotkeys.setHandler({});
    m_refs.clear();
}

HotkeyManager::Registration HotkeyManager::registerSlot(
    Slot slot, const std::optional<HotkeyCombo>& combo, Action action, Action releaseAction)
{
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
            break;
        }
        return Registration::Taken;
    }
    auto* registration = std::get_if<std::unique_ptr<HotkeyRegistration>>(&result);
    if (!registration || !*registration)
        return Registration::Taken;
    m_refs[slot] = std::move(*registration);
    m_actions[slot] = std::move(action);
    if (releaseAction)
        m_releaseActions[slot] = std::move(releaseAction);
    return Registration::Registered;
}

void HotkeyManager::fire(std::uint32_t id)
{
    const std::optional<Slot> slot = hotkeySlotFromId(id);
    if (!slot)
        return;
    if (*slot != Slot::HoldKey) {
        const double now = m_clock.now();
        const auto last = m_lastFire.find(*slot);
        if (last != m_lastFire.end() && now - last->second < kRepeatGuard)
            return;
        m_lastFire[*slot] = now;
    }
    run(m_actions, *slot);
}

void HotkeyManager::release(std::uint32_t id)
{
    if (const std::optional<Slot> slot = hotkeySlotFromId(id))
        run(m_releaseActions, *slot);
}

} // namespace sayloft
