#pragma once

#include "HotkeyCombo.h"
#include "hotkeys/GlobalHotkeys.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sayloft {

class Clock;

// The program's global shortcuts: the registration of each slot and the actions its presses and
// releases run. A press of a slot other than the hold key less than 0.3 s after the last accepted
// press of that slot is dropped; the hold key is never held back. Actions run synchronously on the
// main thread, inside the key event, and are told when the key moved. Made and owned by the coordinator; it listens to
// `hotkeys` from construction to destruction, and destroying it gives every key back.
class HotkeyManager
{
public:
    using Slot = HotkeySlot;
    // `at`: when the key moved, in seconds of uptime; the window system's own time for the event
    // where it gives one, which stays right when the event is handled late.
    using Action = std::function<void(double at)>;

    // How close a second press of one slot may follow the last accepted one before it is dropped,
    // in seconds of uptime.
    static constexpr double kRepeatGuard = 0.3;

    enum class Registration {
        Registered,
        Off, // no shortcut set: nothing registered, nothing to report
        Taken, // another application (or another slot) holds it: the slot stays without actions
        NotOnKeyboard, // the keyboard layout lacks its key: the slot stays without actions
        Unavailable, // the session gives no global keys at all (serviceError() says why)
    };

    // `clock` gives the uptime that the repeat guard compares; both must outlive the manager.
    HotkeyManager(GlobalHotkeys& hotkeys, const Clock& clock);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // (Re)registers one slot: gives its old key back and drops both of its actions; then, when
    // `combo` is set, registers it under the slot's id and installs `action` and `releaseAction`
    // (the coordinator gives one to the hold key only) only when that succeeds.
    Registration registerSlot(
        Slot slot, const std::optional<HotkeyCombo>& combo, Action action, Action releaseAction = {});

    // A press at `at` of the combination registered under `id`: runs the slot's action, guarded as
    // above. The guard's stamp is taken before the action is looked up, so it counts even for a
    // slot without one; a dropped press does not move it. An id of no slot does nothing.
    void fire(std::uint32_t id, double at);
    // A release at `at`: runs the slot's release action when it has one.
    void release(std::uint32_t id, double at);

    // Why the session gives this program no global keys at all; nothing while it gives them.
    std::optional<HotkeyServiceError> serviceError() const { return m_hotkeys.serviceError(); }

private:
    GlobalHotkeys& m_hotkeys;
    const Clock& m_clock;
    std::map<Slot, std::unique_ptr<HotkeyRegistration>> m_refs;
    std::map<Slot, Action> m_actions;
    std::map<Slot, Action> m_releaseActions;
    std::map<Slot, double> m_lastFire;
};

} // namespace sayloft
