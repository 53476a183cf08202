#include "hotkeys/X11GlobalHotkeys.h"
#include "Clock.h"
#include "HotkeyCombo.h"
#include "OtherXClient.h"
#include "settings/HotkeyManager.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <X11/X.h>
#include <X11/keysym.h>

namespace sayloft {
namespace {

using test::OtherXClient;
using test::xdotool;

// Carbon key codes and modifier masks, as stored.
constexpr HotkeyChord kGrave { 50, 0 };
constexpr HotkeyChord kControlOptionS { 1, 4096 + 2048 };
constexpr HotkeyChord kControlOptionP { 35, 4096 + 2048 };

struct Event
{
    std::uint32_t id = 0;
    HotkeyTransition transition = HotkeyTransition::Pressed;
    bool operator==(const Event&) const = default;
};

std::vector<Event> pressAndRelease(std::uint32_t id)
{
    return { { id, HotkeyTransition::Pressed }, { id, HotkeyTransition::Released } };
}

bool isTaken(const HotkeyRegistrationResult& result)
{
    const auto* error = std::get_if<HotkeyError>(&result);
    return error && *error == HotkeyError::Taken;
}

class X11GlobalHotkeysTest : public ::testing::Test
{
protected:
    X11GlobalHotkeysTest()
    {
        hotkeys.setHandler([this](std::uint32_t id, HotkeyTransition transition) {
            events.push_back({ id, transition });
        });
    }

    std::unique_ptr<HotkeyRegistration> registered(HotkeyChord chord, std::uint32_t id)
    {
        HotkeyRegistrationResult result = hotkeys.registerHotkey(chord, id);
        auto* registration = std::get_if<std::unique_ptr<HotkeyRegistration>>(&result);
        return registration ? std::move(*registration) : nullptr;
    }

    // Lets the event loop run until `count` events have come, for at most 5 s.
    bool waitForEvents(std::size_t count)
    {
        return QTest::qWaitFor([&] { return events.size() >= count; }, 5000);
    }

    // The four lock states of an X11 modifier mask.
    std::vector<unsigned int> lockVariants(unsigned int modifiers)
    {
        const unsigned int numLock = other.numLockMask();
        return { modifiers, modifiers | LockMask, modifiers | numLock, modifiers | LockMask | numLock };
    }

    const std::string display = std::getenv("DISPLAY");
    X11GlobalHotkeys hotkeys;
    std::vector<Event> events;
    OtherXClient other { display };
};

TEST_F(X11GlobalHotkeysTest, HeldKeyGivesOnePressAndOneRelease)
{
    ASSERT_TRUE(hotkeys.isAvailable());
    const auto registration = registered(kGrave, 4);
    ASSERT_TRUE(registration);

    // The server's auto-repeat sends a press every 40 ms after the first 660 ms of the hold.
    ASSERT_TRUE(xdotool("keydown grave sleep 1 keyup grave"));
    ASSERT_TRUE(waitForEvents(2));
    QCoreApplication::processEvents();

    EXPECT_EQ(events, pressAndRelease(4));
}

TEST_F(X11GlobalHotkeysTest, CombinationFiresWhateverTheLockKeys)
{
    ASSERT_TRUE(other.isOpen());
    ASSERT_NE(other.numLockMask(), 0u);
    const auto registration = registered(kControlOptionS, 5);
    ASSERT_TRUE(registration);

    struct Case
    {
        std::string locks; // keys that toggle the locks on, and off again afterwards
        unsigned int lockedMask;
    };
    const Case cases[] = {
        { "", 0 },
        { "Caps_Lock", LockMask },
        { "Num_Lock", other.numLockMask() },
        { "Caps_Lock Num_Lock", LockMask | other.numLockMask() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("locks: " + c.locks);
        events.clear();
        if (!c.locks.empty()) {
            ASSERT_TRUE(xdotool("key " + c.locks));
        }
        ASSERT_EQ(other.lockedModifiers(), c.lockedMask);

        ASSERT_TRUE(xdotool("key ctrl+alt+s"));
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(events, pressAndRelease(5));

        if (!c.locks.empty()) {
            ASSERT_TRUE(xdotool("key " + c.locks));
        }
        ASSERT_EQ(other.lockedModifiers(), 0u);
    }
}

TEST_F(X11GlobalHotkeysTest, ReleaseCountsWhenTheModifiersAreLetGoFirst)
{
    const auto registration = registered(kControlOptionS, 5);
    ASSERT_TRUE(registration);

    ASSERT_TRUE(xdotool("keydown ctrl+alt+s keyup ctrl+alt keyup s"));
    ASSERT_TRUE(waitForEvents(2));

    EXPECT_EQ(events, pressAndRelease(5));
}

TEST_F(X11GlobalHotkeysTest, CombinationAnotherClientHoldsIsTakenAndLeavesNothingGrabbed)
{
    ASSERT_TRUE(other.isOpen());
    const unsigned int controlAlt = ControlMask | Mod1Mask;
    ASSERT_TRUE(other.grab(XK_p, controlAlt));

    EXPECT_TRUE(isTaken(hotkeys.registerHotkey(kControlOptionP, 2)));

    // The lock variants that our registration did get were given back: the other client gets them.
    for (unsigned int modifiers : lockVariants(controlAlt)) {
        if (modifiers != controlAlt) {
            EXPECT_TRUE(other.grab(XK_p, modifiers)) << "modifiers " << modifiers;
        }
    }
    // Its grab still works, and the key never reaches us.
    ASSERT_TRUE(xdotool("key ctrl+alt+p"));
    EXPECT_TRUE(other.waitForKeyPress(XK_p));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    // Once it lets go, the combination is ours.
    for (unsigned int modifiers : lockVariants(controlAlt))
        other.ungrab(XK_p, modifiers);
    const auto registration = registered(kControlOptionP, 2);
    ASSERT_TRUE(registration);
    ASSERT_TRUE(xdotool("key ctrl+alt+p"));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, pressAndRelease(2));
}

TEST_F(X11GlobalHotkeysTest, DestroyedRegistrationFreesEveryVariant)
{
    ASSERT_TRUE(other.isOpen());
    const unsigned int controlAlt = ControlMask | Mod1Mask;
    auto registration = registered(kControlOptionS, 5);
    ASSERT_TRUE(registration);
    for (unsigned int modifiers : lockVariants(controlAlt))
        EXPECT_FALSE(other.grab(XK_s, modifiers)) << "modifiers " << modifiers;

    registration.reset();

    for (unsigned int modifiers : lockVariants(controlAlt)) {
        EXPECT_TRUE(other.grab(XK_s, modifiers)) << "modifiers " << modifiers;
        other.ungrab(XK_s, modifiers);
    }
}

TEST_F(X11GlobalHotkeysTest, RefusesWhatThisProcessHoldsOrCannotType)
{
    const auto held = registered(kGrave, 4);
    ASSERT_TRUE(held);

    struct Case
    {
        const char* name;
        HotkeyChord chord;
    };
    const Case cases[] = {
        { "held under another id", kGrave },
        { "ISO key below Esc: the same key", { 10, 0 } },
        { "key outside the table", { 0, 0 } },
        { "Caps Lock bit in the mask", { 15, 1024 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isTaken(hotkeys.registerHotkey(c.chord, 9)));
    }
}

TEST_F(X11GlobalHotkeysTest, DestroyedManagerFreesItsKeysForOtherClients)
{
    ASSERT_TRUE(other.isOpen());
    SteadyClock clock;
    auto manager = std::make_unique<HotkeyManager>(hotkeys, clock);
    int saves = 0;
    ASSERT_EQ(manager->registerSlot(HotkeySlot::Save, HotkeyCombo { 1, 6144, "⌃⌥S" }, [&saves] { ++saves; }),
        HotkeyManager::Registration::Registered);
    ASSERT_EQ(manager->registerSlot(HotkeySlot::HoldKey, HotkeyCombo { 50, 0, "`" }, [] {}),
        HotkeyManager::Registration::Registered);
    ASSERT_TRUE(xdotool("key ctrl+alt+s"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 5000));

    manager.reset();

    EXPECT_TRUE(other.grab(XK_s, ControlMask | Mod1Mask));
    EXPECT_TRUE(other.grab(XK_grave, 0));
}

TEST(X11GlobalHotkeysWithoutDisplay, EveryRegistrationIsTaken)
{
    X11GlobalHotkeys hotkeys(":65535");
    hotkeys.setHandler([](std::uint32_t, HotkeyTransition) {});

    EXPECT_FALSE(hotkeys.isAvailable());
    EXPECT_TRUE(isTaken(hotkeys.registerHotkey(kGrave, 4)));
}

} // namespace
} // namespace sayloft
