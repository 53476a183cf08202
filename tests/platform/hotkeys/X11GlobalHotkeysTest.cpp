#include "hotkeys/X11GlobalHotkeys.h"
#include "Clock.h"
#include "HotkeyCombo.h"
#include "OtherXClient.h"
#include "TextWindow.h"
#include "settings/HotkeyManager.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/X.h>
#include <X11/keysym.h>

namespace sayloft {
namespace {

using test::OtherXClient;
using test::shell;
using test::TextWindow;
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

std::optional<HotkeyError> errorOf(const HotkeyRegistrationResult& result)
{
    const auto* error = std::get_if<HotkeyError>(&result);
    return error ? std::optional<HotkeyError>(*error) : std::nullopt;
}

bool isTaken(const HotkeyRegistrationResult& result)
{
    return errorOf(result) == HotkeyError::Taken;
}

class X11GlobalHotkeysTest : public ::testing::Test
{
protected:
    X11GlobalHotkeysTest()
    {
        hotkeys.setHandler([this](std::uint32_t id, HotkeyTransition transition, std::optional<double> at) {
            events.push_back({ id, transition });
            times.push_back(at);
            if (onEvent)
                onEvent();
        });
        hotkeys.setKeyboardHandler([this] { ++keyboardChanges; });
    }
    ~X11GlobalHotkeysTest() override { shell("setxkbmap -layout us"); }

    // Runs `command`, which changes the server's keymap, and waits at most 10 s for the news of it.
    bool changeKeyboard(const std::string& command)
    {
        const int before = keyboardChanges;
        return shell(command) && QTest::qWaitFor([&] { return keyboardChanges > before; }, 10000);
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
    std::vector<std::optional<double>> times; // each event's time, in step with `events`
    std::function<void()> onEvent; // runs inside the handler, after the event is recorded
    int keyboardChanges = 0;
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

TEST_F(X11GlobalHotkeysTest, AKeyHandledLateKeepsTheTimeItMoved)
{
    const auto registration = registered(kGrave, 4);
    ASSERT_TRUE(registration);
    // The press's handler keeps the main thread for half a second, as a busy start of a reading
    // can; the key came up at once. A tap must still read as a tap, not as a half-second hold.
    onEvent = [this] {
        if (events.size() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    const double before = SteadyClock().now();
    ASSERT_TRUE(xdotool("keydown grave keyup grave"));
    ASSERT_TRUE(waitForEvents(2));
    const double after = SteadyClock().now();

    ASSERT_EQ(events, pressAndRelease(4));
    ASSERT_TRUE(times[0] && times[1]);
    EXPECT_LT(*times[1] - *times[0], 0.3);
    EXPECT_GE(*times[1], *times[0]);
    EXPECT_GE(*times[0], before - 0.01);
    EXPECT_LE(*times[1], after);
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
        HotkeyError error;
    };
    const Case cases[] = {
        { "held under another id", kGrave, HotkeyError::Taken },
        { "ISO key below Esc: the same key", { 10, 0 }, HotkeyError::Taken },
        { "key outside the table", { 0, 0 }, HotkeyError::NotOnKeyboard },
        { "Caps Lock bit in the mask", { 15, 1024 }, HotkeyError::NotOnKeyboard },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(hotkeys.registerHotkey(c.chord, 9)), c.error);
    }
}

TEST_F(X11GlobalHotkeysTest, DestroyedManagerFreesItsKeysForOtherClients)
{
    ASSERT_TRUE(other.isOpen());
    SteadyClock clock;
    auto manager = std::make_unique<HotkeyManager>(hotkeys, clock);
    int saves = 0;
    ASSERT_EQ(manager->registerSlot(HotkeySlot::Save, HotkeyCombo { 1, 6144, "⌃⌥S" }, [&saves](double) { ++saves; }),
        HotkeyManager::Registration::Registered);
    ASSERT_EQ(manager->registerSlot(HotkeySlot::HoldKey, HotkeyCombo { 50, 0, "`" }, [](double) {}),
        HotkeyManager::Registration::Registered);
    ASSERT_TRUE(xdotool("key ctrl+alt+s"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 5000));

    manager.reset();

    EXPECT_TRUE(other.grab(XK_s, ControlMask | Mod1Mask));
    EXPECT_TRUE(other.grab(XK_grave, 0));
}

// The reading key is the key left of 1 whatever the layout: that key alone is grabbed, it types
// nothing, every other key still types its own character, and it is named by the symbol the
// layout gives it.
TEST_F(X11GlobalHotkeysTest, ReadingKeyIsTheKeyLeftOfOneOnEveryLayout)
{
    struct Case
    {
        const char* layout;
        const char* label; // what the layout shows on the key left of 1
        std::vector<std::string> typed; // what the keys left of Backspace's neighbours type: 7 and the one after 0
        KeySymbols symbols; // its symbol's name, and what Shift and it type
    };
    const Case cases[] = {
        { "de", "^", { "7", "ssharp" }, { "dead_circumflex", "°" } },
        { "fr", "²", { "egrave", "parenright" }, { "twosuperior", "~" } }, // grave is on the 7 key
        { "it", "\\", { "7", "apostrophe" }, { "backslash", "|" } }, // and on the apostrophe key
        { "ch", "§", { "7", "apostrophe" }, { "section", "°" } },
        { "es", "º", { "7", "apostrophe" }, { "masculine", "ª" } },
        { "us", "`", { "7", "minus" }, { "grave", "~" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(changeKeyboard(std::string("setxkbmap -layout ") + c.layout));
        const unsigned int leftOfOne = other.keycodeOf("TLDE");
        ASSERT_NE(leftOfOne, 0u);
        events.clear();

        const auto registration = registered(kGrave, 4);
        ASSERT_TRUE(registration);
        EXPECT_EQ(other.keycodesHeldByOthers(0), std::vector<unsigned int> { leftOfOne });
        EXPECT_EQ(hotkeys.keyLabels()[50], c.label);
        EXPECT_EQ(hotkeys.keySymbols()[50], c.symbols);

        TextWindow field(display);
        ASSERT_TRUE(field.isReady());
        ASSERT_TRUE(xdotool("key " + std::to_string(leftOfOne) + " " + std::to_string(other.keycodeOf("AE07")) + " "
            + std::to_string(other.keycodeOf("AE11")) + " Return"));
        EXPECT_EQ(field.typedUntilReturn(), c.typed);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(events, pressAndRelease(4));
    }
}

// A registration keeps its physical key through layout switches and keymap changes made while it
// lives, lets go while the keymap lacks the key and takes it again when it comes back.
TEST_F(X11GlobalHotkeysTest, RegistrationFollowsItsKeyThroughKeymapChanges)
{
    const unsigned int usual = other.keycodeOf("TLDE");
    const unsigned int lessGreater = other.keycodeOf("LSGT");
    ASSERT_NE(usual, 0u);
    ASSERT_NE(lessGreater, 0u);
    const auto registration = registered(kGrave, 4);
    ASSERT_TRUE(registration);
    // The keymap as the server has it, edited by sed and loaded again.
    const auto edited = [](const std::string& sed) {
        return "xkbcomp -w0 -xkb \"$DISPLAY\" - | sed " + sed + " | xkbcomp -w0 - \"$DISPLAY\"";
    };
    const std::string swapped
        = edited("-e 's/<TLDE> = " + std::to_string(usual) + ";/<TLDE> = " + std::to_string(lessGreater)
            + ";/' -e 's/<LSGT> = " + std::to_string(lessGreater) + ";/<LSGT> = " + std::to_string(usual) + ";/'");

    struct Step
    {
        const char* name;
        std::string command;
        unsigned int expectedKeycode; // 0: the keymap has no such key
        const char* label; // nullptr: none
    };
    const Step steps[] = {
        { "French layout", "setxkbmap -layout fr", usual, "²" },
        { "the key left of 1 and the one right of left Shift swap codes", swapped, lessGreater, "²" },
        { "a keymap without the key", edited("-e '/<TLDE> = /d'"), 0, nullptr },
        { "US layout", "setxkbmap -layout us", usual, "`" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(changeKeyboard(step.command));
        ASSERT_EQ(other.keycodeOf("TLDE"), step.expectedKeycode);

        const std::vector<unsigned int> held = step.expectedKeycode == 0
            ? std::vector<unsigned int>()
            : std::vector<unsigned int> { step.expectedKeycode };
        EXPECT_EQ(other.keycodesHeldByOthers(0), held);
        const auto labels = hotkeys.keyLabels();
        EXPECT_EQ(labels.contains(50) ? std::optional<std::string>(labels.at(50)) : std::nullopt,
            step.label ? std::optional<std::string>(step.label) : std::nullopt);
        if (step.expectedKeycode != 0) {
            events.clear();
            ASSERT_TRUE(xdotool("key " + std::to_string(step.expectedKeycode)));
            ASSERT_TRUE(waitForEvents(2));
            EXPECT_EQ(events, pressAndRelease(4));
        }
    }
}

TEST_F(X11GlobalHotkeysTest, KeyTheLayoutLacksIsNotOnKeyboardAndAHeldOneIsTaken)
{
    ASSERT_TRUE(changeKeyboard("xkbcomp -w0 -xkb \"$DISPLAY\" - | sed -e '/<TLDE> = /d' | xkbcomp -w0 - \"$DISPLAY\""));
    EXPECT_EQ(errorOf(hotkeys.registerHotkey(kGrave, 4)), HotkeyError::NotOnKeyboard);
    EXPECT_FALSE(hotkeys.keyLabels().contains(50));

    ASSERT_TRUE(changeKeyboard("setxkbmap -layout de"));
    ASSERT_TRUE(other.grabKeycode(other.keycodeOf("TLDE"), 0));
    EXPECT_EQ(errorOf(hotkeys.registerHotkey(kGrave, 4)), HotkeyError::Taken);
}

TEST(X11GlobalHotkeysWithoutDisplay, EveryRegistrationIsTaken)
{
    X11GlobalHotkeys hotkeys(":65535");
    hotkeys.setHandler([](std::uint32_t, HotkeyTransition, std::optional<double>) {});

    EXPECT_FALSE(hotkeys.isAvailable());
    EXPECT_EQ(hotkeys.serviceError(), HotkeyServiceError::NoDisplay);
    EXPECT_TRUE(isTaken(hotkeys.registerHotkey(kGrave, 4)));
}

} // namespace
} // namespace sayloft
