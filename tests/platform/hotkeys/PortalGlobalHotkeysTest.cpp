/*
 * Drives PortalGlobalHotkeys against ScriptedPortal, a scripted GlobalShortcuts portal on a
 * private bus, and checks both the requests the backend sends and what it reports. The fixture
 * builds a backend on its own connection and records each handler call as a transition with its
 * time. It waits on the event loop for the portal's replies and signals. The tests cover binding
 * in one request, rebinding in a new session when the set changes, press and release from
 * Activated and Deactivated, stamps and repeats, ignored foreign signals, failures, trigger names
 * and log lines.
 */
#include "hotkeys/PortalGlobalHotkeys.h"

#include "Clock.h"
#include "HoldTapGesture.h"
#include "HotkeyCombo.h"
#include "PrivateBus.h"
#include "ScriptedPortal.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "log/FakeLogger.h"
#include "settings/HotkeyManager.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sayloft {
namespace {

using test::ScriptedPortal;
using Asked = ScriptedPortal::AskedShortcut;

// Registration ids are the HotkeySlot values, so the ids the handler reports can be compared with
// them directly.
constexpr std::uint32_t kRead = static_cast<std::uint32_t>(HotkeySlot::Read);
constexpr std::uint32_t kReadingKey = static_cast<std::uint32_t>(HotkeySlot::HoldKey);
constexpr std::uint32_t kStop = static_cast<std::uint32_t>(HotkeySlot::Stop);
// The bind expectations below show the triggers these chords are asked for: grave, CTRL+ALT+r and
// F6.
constexpr HotkeyChord kBackquote { 50, 0 };
constexpr HotkeyChord kControlOptionR { 15, HotkeyCombo::kControl | HotkeyCombo::kOption };
constexpr HotkeyChord kF6 { 97, 0 };
// A generous bound for each wait on the bus, so a slow run does not fail a test that would pass.
constexpr int kWaitMs = 10000;

struct Transition
{
    std::uint32_t id = 0;
    HotkeyTransition transition = HotkeyTransition::Pressed;
    // The defaulted == lets EXPECT_EQ compare whole vectors of transitions.
    bool operator==(const Transition&) const = default;
};

// Each test has a bus of its own that starts no installed portal, its own portal there, and the
// backend its own connection, so every call and signal crosses the bus as between two processes.
class PortalGlobalHotkeysTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.isConnected()) << "no private bus"; }
    // Qt hands back an existing connection of the same name, so it is dropped here and the next
    // test connects afresh to its own bus.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("portal-hotkeys-client")); }

    std::unique_ptr<PortalGlobalHotkeys> makeHotkeys()
    {
        auto hotkeys = std::make_unique<PortalGlobalHotkeys>(m_keyboard, m_logger, m_clock, m_bus);
        hotkeys->setKeyboardHandler([this] { ++m_announcements; });
        // Both vectors grow together, so m_times[i] is the time of m_transitions[i].
        hotkeys->setHandler([this](std::uint32_t id, HotkeyTransition transition, std::optional<double> at) {
            m_transitions.push_back({ id, transition });
            m_times.push_back(at);
        });
        return hotkeys;
    }

    std::unique_ptr<HotkeyRegistration> take(PortalGlobalHotkeys& hotkeys, HotkeyChord chord, std::uint32_t id)
    {
        // A registration that is refused records a test failure and yields null. The caller holds
        // the returned registration, and resetting it drops that shortcut from the set.
        HotkeyRegistrationResult result = hotkeys.registerHotkey(chord, id);
        auto* registration = std::get_if<std::unique_ptr<HotkeyRegistration>>(&result);
        EXPECT_TRUE(registration) << "id " << id;
        return registration ? std::move(*registration) : nullptr;
    }

    // Whatever the portal and the impostor sent has been handled once this returns: the backend's
    // connection has it, and the event loop has turned.
    void settle()
    {
        ASSERT_TRUE(m_portal.syncWith(m_bus.baseService()));
        // A zero wait turns the event loop once, so queued signal deliveries run before the caller
        // checks.
        QTest::qWait(0);
    }

    // The portal presses and lets go of this session's reading key, which must come through as its
    // press and its release.
    void tapReadingKey()
    {
        m_portal.activate("reading-key");
        m_portal.deactivate("reading-key");
        // Waits for exactly two transitions. An extra press from a doubled signal would fail the
        // comparison that follows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_transitions.size() == 2; }, kWaitMs));
        EXPECT_EQ(m_transitions,
            (std::vector<Transition> {
                { kReadingKey, HotkeyTransition::Pressed }, { kReadingKey, HotkeyTransition::Released } }));
    }

    QString busAddress() const { return QString::fromStdString(m_privateBus.address()); }

    // Members are built in declaration order, so the private bus exists before m_bus and m_portal
    // connect to its address.
    test::PrivateBus m_privateBus;
    QDBusConnection m_bus = QDBusConnection::connectToBus(busAddress(), "portal-hotkeys-client");
    FakeGlobalHotkeys m_keyboard;
    FakeLogger m_logger;
    // The clock starts at 100.0, which is where the expected times in the stamp test begin.
    ManualClock m_clock { 100.0 };
    // This portal is on the bus but answers nothing until a test calls publish().
    ScriptedPortal m_portal { busAddress() };
    int m_announcements = 0;
    std::vector<Transition> m_transitions;
    std::vector<std::optional<double>> m_times; // when each transition happened, as the backend said
};

TEST_F(PortalGlobalHotkeysTest, BindsEveryRegistrationInOneRequestAndShowsTheTriggersThePortalReports)
{
    // Each pass has its own portal. The inner block destroys the backend before that portal goes.
    for (const bool inBindAnswer : { true, false }) {
        SCOPED_TRACE(inBindAnswer ? "triggers in the answer to BindShortcuts" : "triggers only in ListShortcuts");
        ScriptedPortal portal(busAddress());
        ASSERT_TRUE(portal.publish());
        portal.setTriggers({ { "read", "Ctrl+Alt+R" }, { "reading-key", "`" } });
        portal.setTriggersInBindAnswer(inBindAnswer);
        m_announcements = 0;
        {
            auto hotkeys = makeHotkeys();
            EXPECT_TRUE(hotkeys->isAvailable());
            auto read = take(*hotkeys, kControlOptionR, kRead);
            auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
            // The same chord under a second id is refused, and that refusal does not disturb the
            // two registrations already made.
            EXPECT_TRUE(std::holds_alternative<HotkeyError>(hotkeys->registerHotkey(kBackquote, kStop)))
                << "one combination, one registration";

            ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 2; }, kWaitMs));
            EXPECT_EQ(hotkeys->bindings(),
                (std::map<std::uint32_t, std::string> { { kRead, "Ctrl+Alt+R" }, { kReadingKey, "`" } }));
            // Two registrations in a row lead to one session and one BindShortcuts carrying both.
            // The asked triggers use the portal syntax, while bindings() shows what the portal
            // reported back.
            EXPECT_EQ(portal.createSessionCalls(), 1);
            ASSERT_EQ(portal.bindCalls().size(), 1u);
            EXPECT_EQ(portal.bindCalls().front(),
                (std::vector<Asked> {
                    { "read", PortalGlobalHotkeys::shortcutDescription(kRead), "CTRL+ALT+r" },
                    { "reading-key", PortalGlobalHotkeys::shortcutDescription(kReadingKey), "grave" },
                }));
            EXPECT_TRUE(QTest::qWaitFor([&] { return portal.listCalls() == 1; }, kWaitMs))
                << "whether each shortcut is active is asked once bound";
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_announcements > 0; }, kWaitMs))
                << "the new triggers are announced";
            EXPECT_FALSE(hotkeys->serviceError());
        }
    }
}

TEST_F(PortalGlobalHotkeysTest, ActivatedAndDeactivatedDriveTheReadingKeyGestureAsKeysDo)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setTriggers({ { "reading-key", "`" } });
    auto hotkeys = makeHotkeys();
    ManualClock& clock = m_clock;
    // Events reach the gesture through HotkeyManager's slot callbacks, as they would from any
    // backend.
    HotkeyManager manager(*hotkeys, clock);
    HoldTapGesture gesture(
        HoldTapGesture::kStandardHoldThreshold, HoldTapGesture::kStandardDoubleTapWindow, /*instantStart=*/false);
    std::vector<HoldTapGesture::Action> actions;
    int events = 0;
    // Every callback is counted, even one that yields no action, so step() can wait for exactly
    // one more event.
    const auto record = [&](std::optional<HoldTapGesture::Action> action) {
        ++events;
        if (action)
            actions.push_back(*action);
    };
    ASSERT_EQ(
        manager.registerSlot(
            HotkeySlot::HoldKey, HotkeyCombo { 50, 0, "`" }, [&](double at) { record(gesture.keyDown(at, false)); },
            [&](double at) { record(gesture.keyUp(at)); }),
        HotkeyManager::Registration::Registered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 1; }, kWaitMs));

    // The same presses given to a gesture directly: what the portal's signals must produce.
    HoldTapGesture reference(
        HoldTapGesture::kStandardHoldThreshold, HoldTapGesture::kStandardDoubleTapWindow, /*instantStart=*/false);
    std::vector<HoldTapGesture::Action> expected;
    const auto expect = [&](std::optional<HoldTapGesture::Action> action) {
        if (action)
            expected.push_back(*action);
    };
    // Advances the clock, sends one signal, and waits until exactly one key event has reached the
    // manager.
    const auto step = [&](bool down, double advance) {
        clock.advance(advance);
        const int before = events;
        if (down) {
            m_portal.activate("reading-key");
            expect(reference.keyDown(clock.now(), false));
        } else {
            m_portal.deactivate("reading-key");
            expect(reference.keyUp(clock.now()));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return events == before + 1; }, kWaitMs));
    };

    // Held for a second: one press, one release.
    step(true, 0.0);
    step(false, 1.0);
    EXPECT_EQ(actions, expected);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.front(), HoldTapGesture::Action::begin(true)) << "a held key starts a reading";

    // A second Activated while the key is down, as a repeating key might send, is not a second press.
    const std::size_t afterHold = actions.size();
    // The key is pressed again and then activated a second time while down. After settle() the
    // event count must not have moved.
    step(true, 5.0);
    const int beforeRepeat = events;
    m_portal.activate("reading-key");
    settle();
    EXPECT_EQ(events, beforeRepeat);
    step(false, 0.05);

    // Tapped twice quickly: the reading latches as after a double tap on X11.
    step(true, 5.0);
    step(false, 0.05);
    step(true, 0.1);
    step(false, 0.05);
    EXPECT_EQ(actions, expected);
    EXPECT_TRUE(gesture.isLatched()) << "a double tap through the portal latches the reading";
    EXPECT_GT(actions.size(), afterHold);
}

// Where the portal stamps its signals, a press and a release keep the time between them that the
// stamps give, however late they arrive. A desktop that repeats Activated while the key is held
// (KDE Plasma) gives one press, and when its repeats stop without a Deactivated the key is let go
// at the last repeat; an Activated long after a press whose Deactivated never came is a release and
// a new press, so no lost Deactivated holds the key down for good.
TEST_F(PortalGlobalHotkeysTest, StampsRepeatsAndLostReleasesGiveOnePressAndOneReleasePerHold)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setTriggers({ { "reading-key", "`" } });
    auto hotkeys = makeHotkeys();
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 1; }, kWaitMs));
    constexpr auto kPressed = HotkeyTransition::Pressed;
    constexpr auto kReleased = HotkeyTransition::Released;
    // With the default stamp of 0, the expected times below follow the manual clock rather than a
    // portal stamp.
    const auto signal = [&](bool down, double advance, quint64 stamp = 0) {
        m_clock.advance(advance);
        if (down)
            m_portal.activate("reading-key", {}, ScriptedPortal::From::Portal, stamp);
        else
            m_portal.deactivate("reading-key", {}, ScriptedPortal::From::Portal, stamp);
        settle();
    };
    // Checks the recorded transitions and their times, then clears both vectors so the next block
    // starts empty.
    const auto expectNext = [&](std::vector<std::pair<HotkeyTransition, double>> wanted) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_transitions.size() >= wanted.size(); }, kWaitMs));
        ASSERT_EQ(m_transitions.size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m_transitions[i], (Transition { kReadingKey, wanted[i].first }));
            ASSERT_TRUE(m_times[i].has_value());
            EXPECT_NEAR(*m_times[i], wanted[i].second, 1e-6);
        }
        m_transitions.clear();
        m_times.clear();
    };

    {
        SCOPED_TRACE("stamped: the release, read 0.5 s late, keeps its 120 ms after the press");
        // Press stamped 5000 and read at 100.0. Release stamped 5120 but read 0.5 s later, so it
        // is placed at 100.0 + 0.12 = 100.12.
        signal(true, 0.0, 5000);
        signal(false, 0.5, 5120);
        expectNext({ { kPressed, 100.0 }, { kReleased, 100.12 } });
    }
    {
        SCOPED_TRACE("repeated while held, then let go with no Deactivated");
        // Press at 110.5, then repeats at 110.55, 110.6 and 110.65.
        signal(true, 10.0);
        for (int repeat = 0; repeat < 3; ++repeat)
            signal(true, 0.05);
        // No further signal is sent. The release must come from the backend noticing the silence
        // while expectNext spins the event loop, and it is dated at the last repeat, 110.65.
        m_clock.advance(PortalGlobalHotkeys::kRepeatSilence + 0.5);
        expectNext({ { kPressed, 110.5 }, { kReleased, 110.65 } });
    }
    {
        SCOPED_TRACE("a press whose Deactivated never came, then another");
        // Press at 122.65. The Activated 5 s later at 127.65 counts as a release and a new press,
        // and the Deactivated 0.2 s after that releases at 127.85.
        signal(true, 10.0);
        signal(true, 5.0);
        signal(false, 0.2);
        expectNext({ { kPressed, 122.65 }, { kReleased, 127.65 }, { kPressed, 127.65 }, { kReleased, 127.85 } });
    }
}

TEST_F(PortalGlobalHotkeysTest, SignalsOfAnotherSessionOrSenderAndOfUnboundShortcutsAreIgnored)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setTriggers({ { "reading-key", "`" } });
    auto hotkeys = makeHotkeys();
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    // The list that follows the binding is answered before the portal's triggers change below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 1 && m_portal.listCalls() == 1; }, kWaitMs));

    // Each signal here fails on a different point: another session's path, a sender other than the
    // portal, a shortcut never registered, and a ShortcutsChanged for another session.
    m_portal.activate("reading-key", "/org/freedesktop/portal/desktop/session/1_99/other");
    m_portal.activate("reading-key", {}, ScriptedPortal::From::Impostor);
    m_portal.deactivate("reading-key", {}, ScriptedPortal::From::Impostor);
    m_portal.activate("stop"); // never registered
    m_portal.changeShortcuts({ { "reading-key", "Meta+X" } }, "/org/freedesktop/portal/desktop/session/1_99/other");
    settle();
    EXPECT_TRUE(m_transitions.empty());
    EXPECT_EQ(hotkeys->bindings(), (std::map<std::uint32_t, std::string> { { kReadingKey, "`" } }));

    // The portal's own signals for this session still count.
    tapReadingKey();
    m_portal.changeShortcuts({ { "reading-key", "Meta+X" } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().at(kReadingKey) == "Meta+X"; }, kWaitMs));
}

TEST_F(PortalGlobalHotkeysTest, ChangedRegistrationsCloseTheSessionAndBindTheNewSetOnAnotherOfTheSameName)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setTriggers({ { "read", "Ctrl+Alt+R" }, { "reading-key", "`" }, { "stop", "F6" } });
    auto hotkeys = makeHotkeys();
    auto read = take(*hotkeys, kControlOptionR, kRead);
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 2; }, kWaitMs));
    // The path of the first session, kept to check that it gets closed.
    const QString first = m_portal.lastSession();

    // Registering again in one go, as the settings do: the same set binds nothing new.
    readingKey.reset();
    readingKey = take(*hotkeys, kBackquote, kReadingKey);
    settle();
    EXPECT_EQ(m_portal.createSessionCalls(), 1);

    // The reading key held while the other shortcuts change: its release comes, though the old
    // session's never will.
    m_portal.activate("reading-key");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_transitions.size() == 1; }, kWaitMs));
    // Dropping read and adding stop changes the set. The old session is closed, a new one is
    // created, and the new set is bound there.
    read.reset();
    auto stop = take(*hotkeys, kF6, kStop);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_portal.bindCalls().size() == 2 && hotkeys->bindings().size() == 2; }, kWaitMs));
    EXPECT_TRUE(m_portal.closed().contains(first));
    EXPECT_EQ(m_portal.createSessionCalls(), 2);
    EXPECT_EQ(m_portal.lastSession(), first) << "KDE keeps the keys a session was given under the session's name";
    EXPECT_EQ(m_portal.bindCalls().back(),
        (std::vector<Asked> {
            { "stop", PortalGlobalHotkeys::shortcutDescription(kStop), "F6" },
            { "reading-key", PortalGlobalHotkeys::shortcutDescription(kReadingKey), "grave" },
        }));
    EXPECT_EQ(hotkeys->bindings(), (std::map<std::uint32_t, std::string> { { kStop, "F6" }, { kReadingKey, "`" } }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_transitions.size() == 2; }, kWaitMs));
    EXPECT_EQ(m_transitions.back(), (Transition { kReadingKey, HotkeyTransition::Released }));

    // Another session's signals do not count.
    m_portal.activate("reading-key", first + QStringLiteral("_other"));
    settle();
    EXPECT_EQ(m_transitions.size(), 2u);
}

TEST_F(PortalGlobalHotkeysTest, ListThatNeverComesHoldsUpNothing)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setTriggersInBindAnswer(false);
    // ListShortcuts is never answered here.
    m_portal.setAnswer("ListShortcuts", ScriptedPortal::Answer::Silent);
    auto hotkeys = makeHotkeys();
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.listCalls() == 1; }, kWaitMs));

    m_portal.activate("reading-key");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_transitions.size() == 1; }, kWaitMs)) << "bound, though not listed";
    auto stop = take(*hotkeys, kF6, kStop);
    // The second binding goes out even though the first list is still waiting for an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.bindCalls().size() == 2; }, kWaitMs));
    EXPECT_FALSE(hotkeys->serviceError());
}

struct FailureCase
{
    const char* name;
    bool published;
    // std::nullopt means the portal offers no GlobalShortcuts interface at all.
    std::optional<uint> version;
    const char* refusingMethod; // nullptr: none
    ScriptedPortal::Answer answer;
    HotkeyServiceError error;
};

TEST_F(PortalGlobalHotkeysTest, MissingOrRefusingPortalIsAClearErrorAndLaterRegistrationsAreUnavailable)
{
    const FailureCase cases[] = {
        { "no portal", false, 1u, nullptr, ScriptedPortal::Answer::Grant, HotkeyServiceError::NoPortal },
        { "no GlobalShortcuts interface", true, std::nullopt, nullptr, ScriptedPortal::Answer::Grant,
            HotkeyServiceError::NoPortal },
        { "version 0", true, 0u, nullptr, ScriptedPortal::Answer::Grant, HotkeyServiceError::NoPortal },
        { "session refused", true, 1u, "CreateSession", ScriptedPortal::Answer::Refuse, HotkeyServiceError::Refused },
        { "binding refused", true, 1u, "BindShortcuts", ScriptedPortal::Answer::Refuse, HotkeyServiceError::Refused },
        { "binding failed", true, 1u, "BindShortcuts", ScriptedPortal::Answer::Fail, HotkeyServiceError::PortalFailed },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPortal portal(busAddress());
        portal.setShortcutsVersion(c.version);
        if (c.refusingMethod)
            portal.setAnswer(c.refusingMethod, c.answer);
        // A portal that is not published owns no name on the bus, so the backend finds none.
        if (c.published) {
            ASSERT_TRUE(portal.publish());
        }
        m_announcements = 0;
        auto hotkeys = makeHotkeys();
        auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
        // The error arrives only after the bus round trips, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->serviceError().has_value(); }, kWaitMs));
        EXPECT_EQ(*hotkeys->serviceError(), c.error);
        EXPECT_FALSE(hotkeys->isAvailable());
        EXPECT_FALSE(toString(c.error).empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_announcements > 0; }, kWaitMs)) << "the error is announced";
        // Once the service has failed, a later registration answers Unavailable at once and binds
        // nothing.
        const HotkeyRegistrationResult later = hotkeys->registerHotkey(kF6, kStop);
        ASSERT_TRUE(std::holds_alternative<HotkeyError>(later));
        EXPECT_EQ(std::get<HotkeyError>(later), HotkeyError::Unavailable);
        EXPECT_TRUE(hotkeys->bindings().empty());
        readingKey.reset();
    }
}

TEST_F(PortalGlobalHotkeysTest, NamesTheReadingKeyByTheSymbolTheLayoutPutsOnThePhysicalKey)
{
    ASSERT_TRUE(m_portal.publish());
    // A German layout: the key left of 1 carries a dead circumflex, and "grave" is another key there.
    m_keyboard.setKeySymbols({ { 50, { "dead_circumflex", "°" } }, { 15, { "r", "" } } });
    auto hotkeys = makeHotkeys();
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    auto read = take(*hotkeys, kControlOptionR, kRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.bindCalls().size() == 1; }, kWaitMs));
    EXPECT_EQ(m_portal.bindCalls().front(),
        (std::vector<Asked> {
            { "read", PortalGlobalHotkeys::shortcutDescription(kRead), "CTRL+ALT+r" },
            { "reading-key", PortalGlobalHotkeys::shortcutDescription(kReadingKey), "dead_circumflex" },
        }));
}

TEST_F(PortalGlobalHotkeysTest, LogsThePortalsAnswersAndWhyAShortcutIsNotActive)
{
    ASSERT_TRUE(m_portal.publish());
    // As KDE did: both shortcuts taken, only one given a key.
    m_portal.setTriggers({ { "read", "Ctrl+Alt+R" } });
    auto hotkeys = makeHotkeys();
    auto read = take(*hotkeys, kControlOptionR, kRead);
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.listCalls() == 1 && hotkeys->bindings().size() == 1; }, kWaitMs));
    settle();
    // Only lines logged under the app category are searched.
    const std::vector<std::string> lines = m_logger.messages("app");
    const auto logged = [&](const std::string& part) {
        return std::any_of(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    // Each part only has to appear inside some logged line.
    for (const std::string part :
        { "CreateSession granted", "BindShortcuts asks for read (CTRL+ALT+r), reading-key (grave)",
            "BindShortcuts answered the shortcuts read (Ctrl+Alt+R), reading-key (no key)", "active read on Ctrl+Alt+R",
            "reading-key is not active after BindShortcuts (asked for grave): the desktop gave it no key" }) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(logged(part));
    }
    // read was given a key, so no line may call it inactive.
    EXPECT_FALSE(logged("read is not active"));

    // A refusal says which request was refused.
    m_portal.setAnswer(QStringLiteral("CreateSession"), ScriptedPortal::Answer::Refuse);
    m_logger.clear();
    auto second = makeHotkeys();
    auto stop = take(*second, kF6, kStop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->serviceError().has_value(); }, kWaitMs));
    const std::vector<std::string> refused = m_logger.messages("app");
    EXPECT_TRUE(std::any_of(refused.begin(), refused.end(),
        [](const std::string& line) { return line.find("CreateSession declined by the user") != std::string::npos; }));
}

// KDE Plasma 5.27's portal binds only the shortcuts that come with CreateSession; its BindShortcuts
// binds nothing and opens System Settings. It names the keys' group after the session.
TEST_F(PortalGlobalHotkeysTest, APortalThatBindsWithTheSessionIsNotAskedAgainAndKeepsItsGroupOverARestart)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setBinding(ScriptedPortal::Binding::AtCreateSession);
    m_portal.setTriggers({ { "read", "Ctrl+Alt+R" }, { "reading-key", "`" } });
    const std::vector<Asked> asked {
        { "read", PortalGlobalHotkeys::shortcutDescription(kRead), "CTRL+ALT+r" },
        { "reading-key", PortalGlobalHotkeys::shortcutDescription(kReadingKey), "grave" },
    };
    QStringList sessions;
    // Each run makes a new backend on the same portal. The previous run's backend is destroyed at
    // the end of its iteration, as at a restart.
    for (const char* run : { "first start", "next start" }) {
        SCOPED_TRACE(run);
        m_transitions.clear();
        auto hotkeys = makeHotkeys();
        auto read = take(*hotkeys, kControlOptionR, kRead);
        auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->bindings().size() == 2; }, kWaitMs));
        EXPECT_EQ(hotkeys->bindings(),
            (std::map<std::uint32_t, std::string> { { kRead, "Ctrl+Alt+R" }, { kReadingKey, "`" } }));
        EXPECT_EQ(m_portal.createSessionShortcuts().back(), asked);
        // The last path segment is the session's name, which must be the same in both runs.
        sessions.append(m_portal.lastSession().section(QLatin1Char('/'), -1));

        tapReadingKey();
        settle();
        // Neither run may call BindShortcuts, because the binding already came with CreateSession.
        EXPECT_TRUE(m_portal.bindCalls().empty()) << "BindShortcuts would open the desktop's settings";
        EXPECT_FALSE(hotkeys->serviceError());
    }
    EXPECT_EQ(sessions.front(), sessions.back()) << "a group named anew each start loses its keys";
}

TEST_F(PortalGlobalHotkeysTest, APortalThatBindsNothingLeavesEveryShortcutInactiveAndSaysSo)
{
    ASSERT_TRUE(m_portal.publish());
    m_portal.setBinding(ScriptedPortal::Binding::Never);
    m_portal.setTriggers({ { "read", "Ctrl+Alt+R" }, { "reading-key", "`" } });
    auto hotkeys = makeHotkeys();
    auto read = take(*hotkeys, kControlOptionR, kRead);
    auto readingKey = take(*hotkeys, kBackquote, kReadingKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.listCalls() == 1; }, kWaitMs));
    settle();
    // Exactly one BindShortcuts is made. No retry follows an answer that bound nothing.
    EXPECT_EQ(m_portal.bindCalls().size(), 1u) << "a session that bound nothing is asked to bind";
    EXPECT_TRUE(hotkeys->bindings().empty());
    EXPECT_FALSE(hotkeys->serviceError()) << "granted, only not bound: the shortcut lines say so";
    const std::vector<std::string> lines = m_logger.messages("app");
    for (const std::string part : { "BindShortcuts answered no shortcuts: none is bound",
             "read is not active after BindShortcuts (asked for CTRL+ALT+r): the desktop did not bind it",
             "reading-key is not active after BindShortcuts (asked for grave): the desktop did not bind it" }) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(std::any_of(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
}

TEST(PortalGlobalHotkeysTrigger, StoredCombinationsInThePortalsTriggerSyntax)
{
    // Keys 50 and 10 both map to grave. Modifiers come out in the fixed order CTRL, ALT, SHIFT,
    // LOGO whatever the mask holds.
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 50, 0 }), "grave");
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 10, 0 }), "grave");
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger(
                  { 1, HotkeyCombo::kCommand | HotkeyCombo::kShift | HotkeyCombo::kControl | HotkeyCombo::kOption }),
        "CTRL+ALT+SHIFT+LOGO+s");
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 49, HotkeyCombo::kOption }), "ALT+space");
    // An unknown key or an unnamed modifier bit gives an empty trigger instead of a partial one.
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 0x7f, 0 }), "") << "a key outside the table";
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 15, 0x10000 }), "") << "a modifier the syntax cannot name";
    // A layout's symbol name that the syntax cannot carry falls back to the key's US name.
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 50, 0 }, { { 50, { "", "" } } }), "grave");
    EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger({ 50, 0 }, { { 50, { "dead+grave", "" } } }), "grave");
}

} // namespace
} // namespace sayloft
