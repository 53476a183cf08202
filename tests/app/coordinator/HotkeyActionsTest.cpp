#include "CoordinatorHarness.h"

#include "FakeHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace sayloft;
using namespace sayloft::test;

namespace {

constexpr std::uint32_t kRead = 1;
constexpr std::uint32_t kHoldKey = 4;

// One application (pid 200) whose window holds a long text area; nothing is focused or selected.
constexpr const char* kReaderApp = R"({"applications": [{"pid": 200, "title": "Reader", "children": [
    {"id": "readerWindow", "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
        {"id": "page", "role": "AXTextArea", "frame": [100, 100, 600, 400],
         "value": "First paragraph tells a long story about the harbour and its boats. It goes on and on.\n\nSecond paragraph follows it with more about the town and the hills.\n",
         "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]}]})";

const ScreenPoint kFirstParagraph { 105, 110 };
const ScreenPoint kSecondParagraph { 105, 150 };
const ScreenPoint kNowhere { 1500, 900 }; // outside every window: the lookup fails there

// The reader application on screen, with the pointer on its first paragraph.
struct ReaderDesk
{
    ReaderDesk()
    {
        h.loadAccessibilityJson(kReaderApp);
        h.addWindow(200, ScreenRect(0, 0, 800, 600), "com.example.Reader", QStringLiteral("Reader"));
        h.capture.setPointer(kFirstParagraph);
    }

    void start(bool instantStart)
    {
        h.defaults.setValue("instantStart", instantStart);
        h.start();
        h.coordinator().registerHotkeys();
    }
    // The reading key goes down or up; then whatever the lookup does on its threads ends.
    void press()
    {
        h.hotkeys.press(kHoldKey);
        h.settle();
    }
    void release()
    {
        h.hotkeys.release(kHoldKey);
        h.settle();
    }
    std::string status() { return h.coordinator().state().statusText(); }

    CoordinatorHarness h;
};

// How often the text area's text was looked at: once per lookup at the pointer.
long textReads(const CoordinatorHarness& h)
{
    const auto calls = h.accessibility.calls();
    return std::count(calls.begin(), calls.end(), "page AXRangeForPosition");
}

struct HotkeyActions : ::testing::Test, ReaderDesk
{
};

TEST_F(HotkeyActions, HoldModeSpeaksOnceTheHoldIsConfirmedAndStopsOnRelease)
{
    start(false);
    press();
    h.advance(0.1);
    EXPECT_TRUE(h.renderedTexts().empty());
    EXPECT_FALSE(h.coordinator().isSpeechGateOpen());
    EXPECT_EQ(status(), "Locating text…");

    h.advance(0.06);
    EXPECT_TRUE(h.coordinator().isSpeechGateOpen());
    EXPECT_EQ(status(), "Reading");
    ASSERT_FALSE(h.renderedTexts().empty());
    EXPECT_TRUE(h.renderedTexts().front().starts_with("First paragraph"));

    h.advance(0.84);
    release();
    EXPECT_EQ(status(), "Stopped");
    h.advance(3.9);
    EXPECT_EQ(status(), "Stopped");
    h.advance(0.2);
    EXPECT_EQ(status(), "Ready");
}

TEST(HotkeyActionsTest, ATapBeforeTheHoldIsConfirmedSaysNothing)
{
    // Over text, and over a place where the lookup fails.
    for (const ScreenPoint place : { kFirstParagraph, kNowhere }) {
        SCOPED_TRACE(place.x);
        ReaderDesk desk;
        desk.h.capture.setPointer(place);
        desk.start(false);
        desk.press();
        desk.h.advance(0.1);
        desk.release();
        desk.h.advance(1.0);
        EXPECT_TRUE(desk.h.renderedTexts().empty());
        EXPECT_TRUE(desk.h.sounds.played().empty());
        EXPECT_EQ(desk.status(), "Ready");
    }
}

TEST_F(HotkeyActions, ASecondPressSoonAfterATapReusesTheLookupAndLatches)
{
    start(false);
    press();
    h.advance(0.05);
    release();
    h.advance(0.1);
    EXPECT_GT(textReads(h), 0);
    h.accessibility.clearCalls();
    h.capture.setPointer(ScreenPoint { kFirstParagraph.x + 5, kFirstParagraph.y + 3 }); // within 6 points

    press(); // speaks at once, without waiting for a hold
    EXPECT_EQ(status(), "Reading");
    ASSERT_FALSE(h.renderedTexts().empty());
    EXPECT_EQ(textReads(h), 0) << "a second lookup ran";
    h.advance(0.1);
    release(); // latched: the reading goes on without the key
    h.advance(1.0);
    EXPECT_EQ(status(), "Reading");

    const std::size_t rendered = h.renderedTexts().size();
    press(); // stops the latched reading ...
    EXPECT_EQ(status(), "Stopped");
    h.advance(0.2);
    release(); // ... and its release does nothing more
    h.advance(0.5);
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(h.renderedTexts().size(), rendered);
}

TEST_F(HotkeyActions, InstantModeATapPausesThenDropsTheReading)
{
    start(true);
    press(); // speaks as soon as the text is found
    EXPECT_EQ(status(), "Reading");
    ASSERT_FALSE(h.renderedTexts().empty());
    h.advance(0.1);
    release();
    EXPECT_EQ(status(), "Paused");
    h.advance(0.34);
    EXPECT_EQ(status(), "Paused");
    h.advance(0.02);
    EXPECT_EQ(status(), "Ready");
    EXPECT_TRUE(h.sounds.played().empty());
}

TEST_F(HotkeyActions, InstantModeADoubleTapKeepsReading)
{
    start(true);
    press();
    h.advance(0.1);
    release();
    EXPECT_EQ(status(), "Paused");
    h.advance(0.1);
    press();
    EXPECT_EQ(status(), "Reading");
    h.advance(0.05);
    release();
    h.advance(1.0);
    EXPECT_EQ(status(), "Reading");
}

TEST_F(HotkeyActions, AStopWhileTheKeyIsHeldDropsTheDeferredStart)
{
    start(false);
    press();
    h.advance(0.05);
    h.coordinator().stop();
    h.advance(0.2); // the hold timer fires with the key still down
    EXPECT_TRUE(h.renderedTexts().empty());
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(h.sounds.played().empty());
}

// A press command arrives after its process started (the desktop ran it as the key went down): the
// hold is confirmed the threshold after that start, however late the command came; one without a
// start time, the threshold after it arrived.
TEST(HotkeyActionsTest, APressCommandsHoldIsConfirmedTheThresholdAfterTheKeyWentDown)
{
    const struct
    {
        const char* name;
        std::optional<double> late; // how long before its arrival the command started
        double untilGate; // from the arrival
    } cases[] = {
        { "no start time", std::nullopt, 1.0 },
        { "on time", 0.0, 1.0 },
        { "a third of the threshold late", 1.0 / 3, 2.0 / 3 },
        { "past the threshold", 2.0, 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderDesk desk;
        desk.start(false);
        CoordinatorHarness& h = desk.h;
        const double threshold = h.coordinator().gesture().holdThreshold();
        const std::optional<double> startedAt
            = c.late ? std::optional<double>(h.clock.now() - *c.late * threshold) : std::nullopt;
        h.coordinator().readingKeyCommand(KeyCommandOrder::Transition::Press, startedAt);
        h.settle();
        const double gateAt = c.untilGate * threshold;
        if (gateAt > 0.01) {
            h.advance(gateAt - 0.01);
            EXPECT_FALSE(h.coordinator().isSpeechGateOpen());
            EXPECT_TRUE(h.renderedTexts().empty());
        }
        h.advance(0.02);
        EXPECT_TRUE(h.coordinator().isSpeechGateOpen());
        ASSERT_FALSE(h.renderedTexts().empty());
        EXPECT_TRUE(h.renderedTexts().front().starts_with("First paragraph"));
        h.coordinator().readingKeyCommand(KeyCommandOrder::Transition::Release, h.clock.now());
        h.settle();
        EXPECT_EQ(desk.status(), "Stopped");
    }
}

// The toggle-read shortcut reads at once; pressed while the reading goes on, it stops it; pressed
// again, it reads anew.
TEST_F(HotkeyActions, TheToggleReadShortcutReadsAtOnceAndStopsTheReadingThatGoesOn)
{
    start(false);
    h.hotkeys.press(kRead);
    h.settle();
    EXPECT_EQ(status(), "Reading");
    ASSERT_FALSE(h.renderedTexts().empty());
    const std::size_t rendered = h.renderedTexts().size();

    h.advance(0.5); // past the guard against a bouncing key
    h.hotkeys.press(kRead);
    h.settle();
    EXPECT_EQ(status(), "Stopped");

    h.advance(0.5);
    h.hotkeys.press(kRead);
    h.settle();
    EXPECT_EQ(status(), "Reading");
    EXPECT_GT(h.renderedTexts().size(), rendered);
}

TEST_F(HotkeyActions, TheMenuCommandReadsWhereThePointerIsTwoSecondsLater)
{
    start(false);
    h.coordinator().activateFromMenu();
    EXPECT_EQ(h.coordinator().hint(), QStringLiteral("Point at text — reading in 2 s"));
    EXPECT_NE(std::find(h.tape().begin(), h.tape().end(), "changed"), h.tape().end());
    h.advance(1.9);
    EXPECT_TRUE(h.renderedTexts().empty());
    h.capture.setPointer(kSecondParagraph);
    h.advance(0.15);
    h.settle();
    EXPECT_EQ(h.coordinator().hint(), std::nullopt);
    ASSERT_FALSE(h.renderedTexts().empty());
    EXPECT_TRUE(h.renderedTexts().front().starts_with("Second paragraph")) << h.renderedTexts().front();
}

struct Registration
{
    const char* name;
    std::vector<HotkeySlot> taken;
    std::optional<std::string> problem;
    std::set<std::uint32_t> missing {}; // key codes whose keys the layout lacks
    std::map<std::uint32_t, std::string> labels {}; // what the layout shows on the keys
};

TEST(HotkeyRegistrationTest, RegistersTheFiveShortcutsInOrderAndReportsTheTakenOnes)
{
    const HotkeyCombo stop = HotkeyCombo::stopPresets().front();
    const Registration cases[] = {
        { "all free", {}, std::nullopt },
        { "hold and stop taken", { HotkeySlot::HoldKey, HotkeySlot::Stop },
            "Reading key ` (key below Esc) is taken by another app\nStop shortcut Ctrl+Shift+Super+R is taken" },
        { "read taken", { HotkeySlot::Read }, "Shortcut Shift+Super+R is taken — choose another in Settings" },
        { "pause and save taken", { HotkeySlot::PauseResume, HotkeySlot::Save },
            "Pause shortcut Alt+Shift+Super+R is taken\nSave shortcut Ctrl+Alt+S is taken" },
        { "hold taken on a German layout", { HotkeySlot::HoldKey },
            "Reading key ^ (key below Esc) is taken by another app", {}, { { 50, "^" } } },
        { "the layout lacks the key left of 1", {}, "Reading key ` (key below Esc) is not on this keyboard layout",
            { 50 } },
        { "the layout lacks R", { HotkeySlot::Save },
            "Shortcut Shift+Super+R is not on this keyboard layout — choose another in Settings\n"
            "Pause shortcut Alt+Shift+Super+R is not on this keyboard layout\n"
            "Save shortcut Ctrl+Alt+S is taken\n"
            "Stop shortcut Ctrl+Shift+Super+R is not on this keyboard layout",
            { 15 } },
    };
    for (const Registration& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.hotkeys.setKeyLabels(c.labels);
        h.hotkeys.setMissing(c.missing);
        h.start();
        ReadingSettings& settings = h.settings();
        settings.setPauseHotkey(HotkeyCombo::pausePresets().front());
        settings.setStopHotkey(stop);
        const auto comboOf = [&](HotkeySlot slot) {
            return slot == HotkeySlot::Read       ? settings.readHotkey()
                : slot == HotkeySlot::HoldKey     ? *settings.holdKey()
                : slot == HotkeySlot::PauseResume ? *settings.pauseHotkey()
                : slot == HotkeySlot::Save        ? *settings.saveHotkey()
                                                  : *settings.stopHotkey();
        };
        const auto chord = [&](HotkeySlot slot) {
            const HotkeyCombo combo = comboOf(slot);
            return HotkeyChord { combo.keyCode, combo.modifiers };
        };
        std::set<HotkeyChord> taken;
        for (const HotkeySlot slot : c.taken)
            taken.insert(chord(slot));
        h.hotkeys.setTaken(taken);

        h.coordinator().registerHotkeys();
        const std::optional<QString> expected
            = c.problem ? std::optional(QString::fromStdString(*c.problem)) : std::nullopt;
        EXPECT_EQ(h.coordinator().hotkeyProblem(), expected);
        EXPECT_EQ(h.tape().back(), "changed");
        std::vector<std::uint32_t> ids;
        for (const auto& registered : h.hotkeys.registrations())
            ids.push_back(registered.id);
        std::vector<std::uint32_t> free;
        for (const HotkeySlot slot :
            { HotkeySlot::Read, HotkeySlot::HoldKey, HotkeySlot::PauseResume, HotkeySlot::Save, HotkeySlot::Stop }) {
            if (std::find(c.taken.begin(), c.taken.end(), slot) == c.taken.end()
                && !c.missing.contains(comboOf(slot).keyCode))
                free.push_back(static_cast<std::uint32_t>(slot));
        }
        EXPECT_EQ(ids, free);

        // Once the other application lets go and the key is there, registering again clears the problem.
        h.hotkeys.setTaken({});
        h.hotkeys.setMissing({});
        h.coordinator().registerHotkeys();
        EXPECT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);
        EXPECT_EQ(h.hotkeys.registrations().size(), 5U);
    }
}

// A layout switch renames the shortcuts in the problem line; a key the new layout lacks is
// reported, and registered again once a layout has it. A working set of shortcuts is left as it is.
TEST(HotkeyRegistrationTest, KeyboardChangesRenameAndReportTheShortcuts)
{
    const std::map<std::uint32_t, std::string> us { { 1, "S" }, { 10, "`" }, { 15, "R" }, { 35, "P" }, { 47, "." },
        { 49, "Space" }, { 50, "`" }, { 96, "F5" }, { 97, "F6" } };
    auto german = us;
    german[10] = german[50] = "^";
    auto withoutLeftOfOne = us;
    withoutLeftOfOne.erase(10);
    withoutLeftOfOne.erase(50);
    const auto registrations = [](const std::vector<std::string>& calls) {
        return std::count(calls.begin(), calls.end(), "registerHotkeys");
    };

    CoordinatorHarness h;
    h.hotkeys.setKeyLabels(us);
    h.start();
    h.coordinator().registerHotkeys();
    ASSERT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);
    const auto before = registrations(h.calls());

    h.hotkeys.setKeyLabels(german);
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(registrations(h.calls()), before);
    EXPECT_EQ(h.coordinator().keyNames().keyText(h.settings()), "^");

    h.hotkeys.setKeyLabels(withoutLeftOfOne);
    h.hotkeys.setMissing({ 10, 50 });
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(h.coordinator().hotkeyProblem(),
        std::optional<QString>("Reading key ` (key below Esc) is not on this keyboard layout"));
    EXPECT_EQ(h.hotkeys.registrations().size(), 3u);

    h.hotkeys.setKeyLabels(german);
    h.hotkeys.setMissing({});
    const HotkeyCombo hold = *h.settings().holdKey();
    h.hotkeys.setTaken({ HotkeyChord { hold.keyCode, hold.modifiers } });
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(h.coordinator().hotkeyProblem(),
        std::optional<QString>("Reading key ^ (key below Esc) is taken by another app"));

    auto french = us;
    french[10] = french[50] = "²";
    h.hotkeys.setKeyLabels(french);
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(h.coordinator().hotkeyProblem(),
        std::optional<QString>("Reading key ² (key below Esc) is taken by another app"));

    h.hotkeys.setTaken({});
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);
    EXPECT_EQ(h.hotkeys.registrations().size(), 4u);
}

// A Wayland desktop without a shortcuts portal (or one the user refused, answered late) gives no
// keys at all: the problem line says why and what to bind instead, never that another app took
// them; where the portal chose the reading key, its own words name the key.
TEST(HotkeyRegistrationTest, ASessionWithoutGlobalKeysSaysWhyAndThePortalNamesTheKey)
{
    CoordinatorHarness h;
    h.start();
    h.coordinator().registerHotkeys();
    ASSERT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);

    // The portal's refusal arrives after the keys were asked for.
    h.hotkeys.setServiceError(HotkeyServiceError::Refused);
    h.hotkeys.changeKeyboard();
    const std::optional<QString> problem = h.coordinator().hotkeyProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QString::fromUtf8(toString(HotkeyServiceError::Refused)));
    EXPECT_FALSE(problem->contains(QStringLiteral("taken")));
    EXPECT_TRUE(h.hotkeys.registrations().empty());

    h.hotkeys.setServiceError(HotkeyServiceError::NoPortal);
    h.coordinator().registerHotkeys();
    EXPECT_EQ(
        h.coordinator().hotkeyProblem(), std::optional(QString::fromUtf8(toString(HotkeyServiceError::NoPortal))));

    h.hotkeys.setServiceError(std::nullopt);
    h.hotkeys.setBindings({ { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "Ctrl+Alt+R" } });
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);
    EXPECT_EQ(h.coordinator().keyNames().keyText(h.settings()), "Ctrl+Alt+R");
}

TEST(HotkeyRegistrationTest, AShortcutThatIsOffIsNeitherRegisteredNorReported)
{
    CoordinatorHarness h;
    h.start();
    h.settings().setHoldKey(std::nullopt);
    h.settings().setSaveHotkey(std::nullopt);
    h.settings().setPauseHotkey(std::nullopt);
    h.settings().setStopHotkey(std::nullopt);
    h.coordinator().registerHotkeys();
    EXPECT_EQ(h.coordinator().hotkeyProblem(), std::nullopt);
    ASSERT_EQ(h.hotkeys.registrations().size(), 1U);
    EXPECT_EQ(h.hotkeys.registrations().front().id, kRead);
}

} // namespace

// With the online voice on the user's own key, the reading key readies the online output and warms
// up the connection while it goes down; the relay's route is never warmed up.
TEST(HotkeyActionsOnline, TheReadingKeyReadiesTheOnlineVoice)
{
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "own key");
        FakeHttpServer server;
        ReaderDesk desk;
        desk.h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
        if (relay) {
            desk.h.configureRelay(QUrl(QString::fromStdString(server.baseUrl())));
        } else {
            desk.h.storeElevenKey();
        }
        desk.start(false);
        if (relay) {
            desk.h.settings().setPremiumEnabled(true);
            desk.h.settings().setPremiumVoiceID(std::string("relay-voice"));
        } else {
            desk.h.settings().setElevenEnabled(true);
            desk.h.settings().setElevenVoiceID(std::string("own-voice"));
        }
        desk.h.coordinator().applySpeechSettings();
        ASSERT_TRUE(desk.h.coordinator().usingEleven());
        EXPECT_FALSE(desk.h.onlineAudio.isRunning());

        desk.press();
        EXPECT_TRUE(desk.h.onlineAudio.isRunning());
        const bool warmedUp = QTest::qWaitFor(
            [&] {
                const auto requests = server.requests();
                return std::any_of(requests.begin(), requests.end(),
                    [](const FakeRequest& r) { return r.path == "/v1/user/subscription"; });
            },
            relay ? 300 : 5000);
        EXPECT_EQ(warmedUp, !relay);
        desk.release();
    }
}
