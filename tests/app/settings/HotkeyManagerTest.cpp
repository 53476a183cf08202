/*
 * Tests HotkeyManager on a fake global-hotkey layer and a manual uptime clock. Each Slot registers
 * under its numeric value as the hotkey id, and press and release events reach that slot's
 * actions. A repeat guard drops a second press of the same slot within a short window, except for
 * the hold key. Failed or turned-off registrations leave no actions behind, and destroying the
 * manager gives every key back. Actions receive the event's own time when the layer supplies one,
 * otherwise the clock's.
 */
#include "settings/HotkeyManager.h"

#include "Clock.h"
#include "HotkeyCombo.h"
#include "hotkeys/FakeGlobalHotkeys.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sayloft;
using Slot = HotkeyManager::Slot;

namespace {

const HotkeyCombo& readCombo()
{
    return HotkeyCombo::readPresets().front(); // ⇧⌘R
}

// The key code and modifiers that the fake layer records for a registration.
HotkeyChord chordOf(const HotkeyCombo& combo)
{
    return { combo.keyCode, combo.modifiers };
}

// The manager on the fake layer and a manual uptime clock; every installed action counts its runs.
class HotkeyManagerTest : public ::testing::Test
{
protected:
    HotkeyManager::Registration install(Slot slot, const std::optional<HotkeyCombo>& combo)
    {
        // Both actions count per slot, so tests can compare the maps for exactly which presses and
        // releases arrived.
        return manager->registerSlot(
            slot, combo, [this, slot](double) { ++presses[slot]; }, [this, slot](double) { ++releases[slot]; });
    }

    // Presses `slot` at each of `times` (seconds of uptime).
    void pressAt(Slot slot, const std::vector<double>& times)
    {
        for (double t : times) {
            // The clock is set before each press so the guard sees that time.
            clock.set(t);
            // The slot's enum value is the id it is registered under.
            hotkeys.press(static_cast<std::uint32_t>(slot));
        }
    }

    FakeGlobalHotkeys hotkeys;
    ManualClock clock { 1000.0 };
    // Declared after the fake layer and the clock, which it holds on to.
    std::unique_ptr<HotkeyManager> manager = std::make_unique<HotkeyManager>(hotkeys, clock);
    std::map<Slot, int> presses;
    std::map<Slot, int> releases;
};

TEST_F(HotkeyManagerTest, RegistersEachSlotUnderItsIdAndRunsItsActions)
{
    const HotkeyCombo& hold = HotkeyCombo::holdKeyPresets().front();
    EXPECT_EQ(install(Slot::Read, readCombo()), HotkeyManager::Registration::Registered);
    EXPECT_EQ(install(Slot::HoldKey, hold), HotkeyManager::Registration::Registered);
    // Read registers under id 1 and HoldKey under id 4.
    const std::vector<FakeGlobalHotkeys::Registered> expected { { chordOf(readCombo()), 1 }, { chordOf(hold), 4 } };
    EXPECT_EQ(hotkeys.registrations(), expected);

    hotkeys.press(4);
    hotkeys.release(4);
    hotkeys.press(1);

    // Read has a release action, but no release for id 1 was sent, so only the hold key's release
    // ran.
    EXPECT_EQ(presses, (std::map<Slot, int> { { Slot::Read, 1 }, { Slot::HoldKey, 1 } }));
    EXPECT_EQ(releases, (std::map<Slot, int> { { Slot::HoldKey, 1 } }));
}

TEST(HotkeyManagerGuardTest, SecondPressWithinTheGuardIsDroppedExceptForTheHoldKey)
{
    struct Case
    {
        std::string name;
        Slot slot;
        std::vector<double> times;
        int runs;
    };
    const std::vector<Case> cases {
        { "read 0.2 s apart", Slot::Read, { 0.0, 0.2 }, 1 },
        { "read 0.3 s apart", Slot::Read, { 0.0, 0.3 }, 2 },
        // The dropped press at 0.2 leaves the stamp at 0, so 0.35 is past the guard.
        { "stop at 0, 0.2, 0.35", Slot::Stop, { 0.0, 0.2, 0.35 }, 2 },
        { "hold key five times in 0.5 s", Slot::HoldKey, { 0.0, 0.1, 0.2, 0.3, 0.4 }, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes and a fresh manager per case keep one case's guard stamps out of the next.
        FakeGlobalHotkeys hotkeys;
        ManualClock clock;
        HotkeyManager manager(hotkeys, clock);
        int runs = 0;
        // Registered with a press action only.
        manager.registerSlot(c.slot, HotkeyCombo { 97, 0, "F6" }, [&runs](double) { ++runs; });
        for (double t : c.times) {
            clock.set(t);
            hotkeys.press(static_cast<std::uint32_t>(c.slot));
        }
        EXPECT_EQ(runs, c.runs);
    }
}

TEST_F(HotkeyManagerTest, GuardIsPerSlot)
{
    install(Slot::Read, readCombo());
    install(Slot::PauseResume, HotkeyCombo::pausePresets().front());

    pressAt(Slot::Read, { 1000.0 });
    // 0.1 s after Read, PauseResume still runs: each slot has its own stamp.
    pressAt(Slot::PauseResume, { 1000.1 });

    EXPECT_EQ(presses, (std::map<Slot, int> { { Slot::Read, 1 }, { Slot::PauseResume, 1 } }));
}

TEST_F(HotkeyManagerTest, PressOfASlotWithoutActionStillStartsItsGuard)
{
    // The press arrives before any registration, yet it stamps the slot's guard.
    pressAt(Slot::Save, { 1000.0 });
    install(Slot::Save, HotkeyCombo::savePresets().front());

    // 0.2 s after the unheard press, this press is dropped. 0.31 s after it, the next one runs.
    pressAt(Slot::Save, { 1000.2 });
    EXPECT_EQ(presses[Slot::Save], 0);
    pressAt(Slot::Save, { 1000.31 });
    EXPECT_EQ(presses[Slot::Save], 1);
}

TEST_F(HotkeyManagerTest, HoldKeyRunsEveryPressAndRelease)
{
    install(Slot::HoldKey, HotkeyCombo::holdKeyPresets().front());

    for (int i = 0; i < 5; ++i) {
        clock.advance(0.05);
        hotkeys.press(4);
        clock.advance(0.05);
        hotkeys.release(4);
    }

    EXPECT_EQ(presses[Slot::HoldKey], 5);
    EXPECT_EQ(releases[Slot::HoldKey], 5);
}

TEST_F(HotkeyManagerTest, ActionsAreToldWhenTheKeyMovedAndElseWhenItArrived)
{
    std::vector<double> times;
    manager->registerSlot(
        Slot::HoldKey, HotkeyCombo::holdKeyPresets().front(), [&](double at) { times.push_back(at); },
        [&](double at) { times.push_back(at); });
    manager->registerSlot(Slot::Save, HotkeyCombo { 1, 6144, "S" }, [&](double at) { times.push_back(at); });

    clock.set(1000.5);
    // The given time is earlier than the clock's 1000.5 and is the one passed on.
    hotkeys.press(4, 1000.2); // read late: the window system's time counts
    hotkeys.release(4, 1000.25);
    hotkeys.press(4); // no time given: the clock's
    // The repeat guard compares the keys' own times: 0.35 s apart, though read at once.
    hotkeys.press(static_cast<std::uint32_t>(Slot::Save), 1000.1);
    hotkeys.press(static_cast<std::uint32_t>(Slot::Save), 1000.45);

    // The third value is the clock's, for the press given no time.
    EXPECT_EQ(times, (std::vector<double> { 1000.2, 1000.25, 1000.5, 1000.1, 1000.45 }));
}

TEST_F(HotkeyManagerTest, EventsOfNoSlotOrWithoutReleaseActionDoNothing)
{
    manager->registerSlot(Slot::Read, readCombo(), [this](double) { ++presses[Slot::Read]; });

    // These ids belong to no registered slot.
    for (std::uint32_t id : { 0u, 6u, 9u }) {
        hotkeys.press(id);
        hotkeys.release(id);
    }
    // Read has no release action, so its release is ignored.
    hotkeys.release(1);

    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(releases.empty());
}

TEST_F(HotkeyManagerTest, FailedRegistrationKeepsNoAction)
{
    const HotkeyCombo controlOptionSpace = HotkeyCombo::pausePresets().back();
    ASSERT_EQ(install(Slot::Read, readCombo()), HotkeyManager::Registration::Registered);
    ASSERT_EQ(install(Slot::PauseResume, controlOptionSpace), HotkeyManager::Registration::Registered);
    // Read's chord now counts as held elsewhere.
    hotkeys.setTaken({ chordOf(readCombo()) });

    // Registering again gives the old key back first, so the slot that fails is left empty.
    EXPECT_EQ(install(Slot::Read, readCombo()), HotkeyManager::Registration::Taken);
    // One combination serves one slot.
    EXPECT_EQ(install(Slot::Save, controlOptionSpace), HotkeyManager::Registration::Taken);

    pressAt(Slot::Read, { 1000.0 });
    pressAt(Slot::Save, { 1000.0 });
    // Read's old id hears nothing after the failed re-registration.
    hotkeys.release(1);
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(releases.empty());
    // Only PauseResume keeps a registration, under id 2.
    EXPECT_EQ(
        hotkeys.registrations(), (std::vector<FakeGlobalHotkeys::Registered> { { chordOf(controlOptionSpace), 2 } }));
}

TEST_F(HotkeyManagerTest, TurningAShortcutOffRemovesItAndBothActions)
{
    install(Slot::HoldKey, HotkeyCombo::holdKeyPresets().front());

    // Passing no combo turns the slot off and removes both its actions.
    EXPECT_EQ(install(Slot::HoldKey, std::nullopt), HotkeyManager::Registration::Off);
    hotkeys.press(4);
    hotkeys.release(4);

    EXPECT_TRUE(hotkeys.registrations().empty());
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(releases.empty());
}

TEST_F(HotkeyManagerTest, WithoutADisplayEveryShortcutIsTaken)
{
    hotkeys.setAvailable(false);

    EXPECT_EQ(install(Slot::Read, readCombo()), HotkeyManager::Registration::Taken);
    // Turning a slot off doesn't depend on the layer and still reports Off.
    EXPECT_EQ(install(Slot::Stop, std::nullopt), HotkeyManager::Registration::Off);
}

TEST_F(HotkeyManagerTest, DestroyedManagerGivesEveryKeyBackAndHearsNoMore)
{
    install(Slot::Read, readCombo());
    install(Slot::HoldKey, HotkeyCombo::holdKeyPresets().front());

    // Destruction must unregister every key and remove the manager's handler from the layer.
    manager.reset();

    EXPECT_TRUE(hotkeys.registrations().empty());
    EXPECT_FALSE(hotkeys.hasHandler());
    hotkeys.press(1);
    hotkeys.press(4);
    EXPECT_TRUE(presses.empty());
}

} // namespace
