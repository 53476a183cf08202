#include "CoordinatorHarness.h"

#include "capture/FakeScreenCastService.h"
#include "capture/FakeScreenFrameSource.h"
#include "capture/ScreenCastCapture.h"
#include "capture/ScreenCastSession.h"
#include "coordinator/ReadingSource.h"
#include "log/FakeLogger.h"

#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

TEST(ReadingSource, TheSessionAndTheSettingDecide)
{
    const struct
    {
        const char* name;
        SessionKind session;
        bool fromTextCursor;
        bool pointerOnActive;
        ReadingSource expected;
    } cases[] = {
        { "X11 reads at the pointer", SessionKind::X11, false, false, ReadingSource::Pointer },
        { "X11, asked for the text cursor", SessionKind::X11, true, true, ReadingSource::Focus },
        { "Wayland, the X pointer over the active X window", SessionKind::Wayland, false, true,
            ReadingSource::Pointer },
        { "Wayland, the X pointer elsewhere or stale", SessionKind::Wayland, false, false, ReadingSource::Focus },
        { "Wayland, the setting off changes nothing", SessionKind::Wayland, true, false, ReadingSource::Focus },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readingSource(c.session, c.fromTextCursor, c.pointerOnActive), c.expected);
    }
}

// A native notes application (pid 200, no X window) whose focused text area holds `text` with the
// selection or text cursor `selection`, and an X11 editor (pid 300) whose window lies under the
// pointer with text of its own.
std::string twoApps(const std::string& text, std::pair<int, int> selection)
{
    const auto area = [](const char* id, const std::string& value, ScreenRect frame) {
        return nlohmann::json { { "id", id }, { "role", "AXTextArea" },
            { "frame", { frame.minX(), frame.minY(), frame.width(), frame.height() } }, { "value", value },
            { "text", { { "grid", { { "charWidth", 10 }, { "lineHeight", 20 } } } } } };
    };
    nlohmann::json notes = area("notes", text, ScreenRect(100, 100, 400, 200));
    notes["selection"] = { selection.first, selection.second };
    const nlohmann::json editor = area("editor", "Stale window text.", ScreenRect(1100, 100, 400, 200));
    const auto window = [](const nlohmann::json& child, double x) {
        return nlohmann::json { { "role", "AXWindow" }, { "frame", { x, 0, 1000, 800 } }, { "children", { child } } };
    };
    return nlohmann::json {
        { "applications",
            { { { "pid", 200 }, { "focused", "notes" }, { "children", { window(notes, 0) } } },
                { { "pid", 300 }, { "focused", "editor" }, { "children", { window(editor, 1000) } } } } }
    }.dump();
}

constexpr const char* kNotes = "Hello world. This is a test.\n\nSecond paragraph here.\n";
constexpr ScreenPoint kOnEditor { 1135, 110 };

class ReadingFromFocus : public ::testing::Test
{
protected:
    // The session and the text; the pointer lies on the X11 editor's window, its application frontmost
    // as X11 tells, and the accessibility layer says the notes application has the keyboard.
    void prepare(
        SessionKind session, std::pair<int, int> selection, bool pointerOnActive, const std::string& text = kNotes)
    {
        h.session = session;
        h.loadAccessibilityJson(twoApps(text, selection));
        h.addWindow(300, ScreenRect(1000, 0, 1000, 800), "org.example.Editor", QStringLiteral("Editor"));
        h.workspace.setFrontmost(300);
        h.workspace.addRunning(ApplicationInfo { 200, "org.example.Notes", QStringLiteral("Notes"), "/opt/notes" });
        h.capture.setPointer(kOnEditor);
        h.capture.setPointerOnActiveWindow(pointerOnActive);
        h.accessibility.setFocusedApplication(200);
        h.start();
    }
    void read()
    {
        h.coordinator().activate(std::nullopt, false);
        h.settle();
        h.advance(20);
    }
    // Whether any request went to the X11 editor's elements.
    bool editorAsked()
    {
        const Lines calls = h.accessibility.calls();
        return std::any_of(calls.begin(), calls.end(),
            [](const std::string& call) { return call.rfind("editor ", 0) == 0 || call.rfind("app300 ", 0) == 0; });
    }

    CoordinatorHarness h;
};

TEST_F(ReadingFromFocus, WaylandReadsFromTheTextCursorOfTheFocusedApplicationNotThePointer)
{
    prepare(SessionKind::Wayland, { 15, 0 }, false); // the cursor inside "This"
    read();
    const Lines rendered = h.renderedTexts();
    ASSERT_FALSE(rendered.empty());
    EXPECT_EQ(rendered.front().rfind("This is a test.", 0), 0u) << rendered.front();
    ASSERT_TRUE(h.coordinator().lastReading());
    EXPECT_EQ(h.coordinator().lastReading()->appName, "Notes");
    for (const std::string& text : rendered)
        EXPECT_EQ(text.find("Stale"), std::string::npos) << text;
    EXPECT_FALSE(editorAsked());
}

// The text cursor's offset counts UTF-16 units: each emoji before it takes two.
TEST_F(ReadingFromFocus, TheTextCursorCountsUtf16Units)
{
    prepare(SessionKind::Wayland, { 10, 0 }, false, "\U0001F600\U0001F600\U0001F600 ab cd. Next line.");
    read();
    const Lines rendered = h.renderedTexts();
    ASSERT_FALSE(rendered.empty());
    EXPECT_EQ(rendered.front().rfind("cd.", 0), 0u) << rendered.front();
}

TEST_F(ReadingFromFocus, AHighlightIsReadAlone)
{
    prepare(SessionKind::Wayland, { 6, 5 }, false);
    read();
    EXPECT_EQ(h.renderedTexts(), Lines { "world" });
    ASSERT_FALSE(h.coordinator().stats().recent().empty());
    EXPECT_TRUE(h.coordinator().stats().recent().front().wasSelection);
    EXPECT_FALSE(editorAsked());
}

TEST_F(ReadingFromFocus, TheSaveShortcutSavesTheFocusedApplicationsHighlight)
{
    prepare(SessionKind::Wayland, { 6, 5 }, false);
    h.coordinator().saveSelectionToQueue();
    h.settle();
    ASSERT_EQ(h.coordinator().queue().items().size(), 1u);
    EXPECT_EQ(h.coordinator().queue().items().front().text, u"world");
    EXPECT_EQ(h.coordinator().queue().items().front().appName, u"Notes");
    EXPECT_FALSE(editorAsked());
}

TEST_F(ReadingFromFocus, NoApplicationWithTheKeyboardReadsNothing)
{
    prepare(SessionKind::Wayland, { 15, 0 }, false);
    h.accessibility.setFocusedApplication(std::nullopt);
    read();
    EXPECT_TRUE(h.renderedTexts().empty());
    ASSERT_TRUE(h.coordinator().lastReading());
    EXPECT_EQ(h.coordinator().lastReading()->origin, "failed: No readable text near cursor");
    EXPECT_FALSE(editorAsked());
}

TEST_F(ReadingFromFocus, ThePointerIsReadOverTheActiveX11WindowAndOnX11)
{
    const struct
    {
        const char* name;
        SessionKind session;
        bool pointerOnActive;
        bool fromTextCursor;
        const char* first;
    } cases[] = {
        { "Wayland, the pointer fresh over the X11 window", SessionKind::Wayland, true, false, "Stale window text." },
        { "X11", SessionKind::X11, false, false, "Stale window text." },
        { "X11, reading from the text cursor", SessionKind::X11, false, true, "This is a test." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto harness = std::make_unique<CoordinatorHarness>();
        harness->session = c.session;
        harness->loadAccessibilityJson(twoApps(kNotes, { 15, 0 }));
        harness->addWindow(300, ScreenRect(1000, 0, 1000, 800), "org.example.Editor", QStringLiteral("Editor"));
        harness->workspace.setFrontmost(300);
        harness->capture.setPointer(kOnEditor);
        harness->capture.setPointerOnActiveWindow(c.pointerOnActive);
        harness->accessibility.setFocusedApplication(200);
        harness->start();
        harness->coordinator().settings().setReadFromTextCursor(c.fromTextCursor);
        harness->coordinator().activate(std::nullopt, false);
        harness->settle();
        harness->advance(20);
        const Lines rendered = harness->renderedTexts();
        ASSERT_FALSE(rendered.empty());
        EXPECT_EQ(rendered.front().rfind(c.first, 0), 0u) << rendered.front();
    }
}

// A Wayland session whose readings start through the desktop's screen-cast stream, not open yet:
// opening it waits, as while the desktop's consent dialog is up, until the test answers for the user.
class ReadingThroughScreenCast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScreenFrame frame;
        frame.image = RgbaImage { 200, 100, std::vector<std::uint8_t>(200 * 100 * 4, 0xff) };
        frame.pointer = ScreenPoint { 20, 10 };
        m_source.setFrame(frame);
        m_portal.hold();
        h.session = SessionKind::Wayland;
        h.route = ReadingRoute::ScreenCast;
        h.screenCast = &m_capture;
        h.loadAccessibilityJson(twoApps(kNotes, { 15, 0 }));
        h.workspace.addRunning(ApplicationInfo { 200, "org.example.Notes", QStringLiteral("Notes"), "/opt/notes" });
        h.accessibility.setFocusedApplication(200);
        h.start();
    }

    // Asks for a reading as the reading command does. False when the call itself waited for the
    // desktop's answer: then a guard answers for the user, so that the test fails instead of hanging.
    bool askWithoutWaiting()
    {
        std::mutex mutex;
        std::condition_variable done;
        bool returned = false;
        bool answeredByGuard = false;
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return returned; })) {
                answeredByGuard = true;
                m_portal.release();
            }
        });
        h.coordinator().activate(std::nullopt, false);
        {
            const std::lock_guard lock(mutex);
            returned = true;
        }
        done.notify_all();
        guard.join();
        return !answeredByGuard;
    }

    // The readings that went on to look for their text, as the log names their start.
    Lines startedReadings() const
    {
        Lines started;
        for (const std::string& line : h.logger.messages("ax")) {
            if (line.rfind("activate:", 0) == 0)
                started.push_back(line);
        }
        return started;
    }

    FakeScreenCastService m_portal;
    FakeScreenFrameSource m_source;
    FakeDefaults m_streamDefaults;
    ManualClock m_streamClock;
    FakeLogger m_streamLogger;
    ScreenCastSession m_session { m_portal, m_source, m_streamDefaults, m_streamClock, m_streamLogger };
    FakeWindowCapture m_windows;
    ScreenCastCapture m_capture { m_windows, m_session };
    CoordinatorHarness h; // last: the coordinator goes before the capture it uses
};

TEST_F(ReadingThroughScreenCast, TheStreamOpensOffTheMainThreadWhileTheDesktopAsks)
{
    EXPECT_TRUE(askWithoutWaiting()) << "the request waited for the desktop's answer on the main thread";
    const QString waiting = QStringLiteral("Waiting for permission to capture the screen");
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.coordinator().hint() == waiting; }, 10000));
    EXPECT_TRUE(startedReadings().empty()) << "nothing is looked up before the stream is there";

    m_portal.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !startedReadings().empty(); }, 10000));
    h.settle();
    EXPECT_EQ(m_portal.openedWith().size(), 1u);
    ASSERT_EQ(startedReadings().size(), 1u);
    EXPECT_NE(startedReadings().front().find("source=screen"), std::string::npos) << startedReadings().front();
    EXPECT_NE(h.coordinator().hint(), waiting);
}

TEST_F(ReadingThroughScreenCast, ARequestMadeWhileTheDesktopAsksJoinsTheWaitingOne)
{
    ASSERT_TRUE(askWithoutWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.waitingOpenings() == 1; }, 10000));
    ASSERT_TRUE(askWithoutWaiting());

    m_portal.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !startedReadings().empty(); }, 10000));
    h.settle();
    EXPECT_EQ(m_portal.openedWith().size(), 1u) << "the desktop was asked again";
    EXPECT_EQ(startedReadings().size(), 1u) << "the waiting request and the later one are one reading";
}

// The desktop asks once per run whether the screen may be shared. A stop of the reading that waits
// for the answer leaves the question up; readings made while it is up take the focused text and
// ask nothing more. Once allowed, the next reading reads at the pointer through the stream.
TEST_F(ReadingThroughScreenCast, AfterAStopWhileTheDesktopAsksReadingsTakeTheFocusedTextAndAskNoMore)
{
    ASSERT_TRUE(askWithoutWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.waitingOpenings() == 1; }, 10000));
    const QString waiting = QStringLiteral("Waiting for permission to capture the screen");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.coordinator().hint() == waiting; }, 10000));
    h.coordinator().stop();
    // The opening goes on while the desktop asks: the coordinator never settles meanwhile, and each
    // step is waited for on its own.
    h.advance(0.5);
    EXPECT_EQ(m_portal.waitingOpenings(), 1) << "the stop withdrew the desktop's question";
    EXPECT_EQ(m_portal.cancelledOpenings(), 0);
    EXPECT_TRUE(startedReadings().empty()) << "the stopped request was read after all";

    ASSERT_TRUE(askWithoutWaiting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !startedReadings().empty(); }, 10000));
    EXPECT_TRUE(h.advanceUntil([&] { return !h.renderedTexts().empty(); }, 5));
    ASSERT_EQ(startedReadings().size(), 1u);
    EXPECT_NE(startedReadings().front().find("source=focus"), std::string::npos) << startedReadings().front();
    const Lines rendered = h.renderedTexts();
    ASSERT_FALSE(rendered.empty());
    EXPECT_EQ(rendered.front().rfind("This is a test.", 0), 0u) << rendered.front();
    const QString asked = QString::fromLatin1(AppCoordinator::kScreenAskedHint);
    EXPECT_EQ(h.coordinator().hint(), asked);
    EXPECT_EQ(m_portal.openedWith().size(), 1u) << "the desktop was asked again";

    h.coordinator().stop();
    m_portal.release(); // the user allows it
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_session.isOpen(); }, 10000));
    h.settle();
    EXPECT_NE(h.coordinator().hint(), asked);
    EXPECT_FALSE(h.coordinator().isScreenSharingRefused());
    ASSERT_TRUE(askWithoutWaiting());
    h.settle();
    ASSERT_EQ(startedReadings().size(), 2u);
    EXPECT_NE(startedReadings().back().find("source=screen"), std::string::npos) << startedReadings().back();
    EXPECT_EQ(m_portal.openedWith().size(), 1u);
}

// A refusal holds for the run: the reading that waited for it and every later one take the
// focused text and say why, and nothing asks the desktop again until the settings do; allowed
// then, the stream opens for the next reading.
TEST_F(ReadingThroughScreenCast, ARefusalHoldsForTheRunUntilTheSettingsAskAgain)
{
    m_portal.setError(CaptureError::PermissionDenied);
    ASSERT_TRUE(askWithoutWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.waitingOpenings() == 1; }, 10000));
    m_portal.release(); // the user refuses
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.coordinator().isScreenSharingRefused(); }, 10000));
    h.settle();
    const QString refused = QString::fromLatin1(AppCoordinator::kScreenRefusedHint);
    ASSERT_EQ(startedReadings().size(), 1u);
    EXPECT_NE(startedReadings().back().find("source=focus"), std::string::npos) << startedReadings().back();
    EXPECT_EQ(h.coordinator().hint(), refused);

    for (int reading = 0; reading < 2; ++reading) {
        h.coordinator().stop();
        ASSERT_TRUE(askWithoutWaiting());
        h.settle();
        EXPECT_NE(startedReadings().back().find("source=focus"), std::string::npos) << startedReadings().back();
        EXPECT_EQ(h.coordinator().hint(), refused);
    }
    EXPECT_EQ(m_portal.openedWith().size(), 1u) << "a reading asked the desktop again";

    m_portal.setError(std::nullopt);
    h.coordinator().askToShareScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_session.isOpen(); }, 10000));
    h.settle();
    EXPECT_EQ(m_portal.openedWith().size(), 2u);
    EXPECT_FALSE(h.coordinator().isScreenSharingRefused());
    EXPECT_NE(h.coordinator().hint(), refused);
    h.coordinator().stop();
    ASSERT_TRUE(askWithoutWaiting());
    h.settle();
    EXPECT_NE(startedReadings().back().find("source=screen"), std::string::npos) << startedReadings().back();
}

// A tap of the reading key while the desktop asks is a tap: when the stream opens, nothing is read
// and nothing waits for a hold that already ended. A hold after it, with the question still up,
// reads the focused text at once without asking again.
class TappingThroughScreenCast : public ReadingThroughScreenCast
{
protected:
    static constexpr std::uint32_t kHoldKey = 4; // the hold key's id in the harness's registrations

    void tapWhileTheDesktopAsks()
    {
        h.coordinator().registerHotkeys();
        h.hotkeys.press(kHoldKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.waitingOpenings() == 1; }, 10000));
        h.advance(0.1);
        h.hotkeys.release(kHoldKey);
        h.advance(1.0); // past the window for a second tap
    }
};

TEST_F(TappingThroughScreenCast, WhenTheStreamOpensTheTapIsNotRead)
{
    ASSERT_NO_FATAL_FAILURE(tapWhileTheDesktopAsks());
    EXPECT_EQ(m_portal.waitingOpenings(), 1) << "the tap withdrew the desktop's question";
    m_portal.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_session.isOpen(); }, 10000));
    h.settle();
    h.advance(1.0);
    EXPECT_TRUE(startedReadings().empty()) << "the tap was read when the stream opened";
    EXPECT_FALSE(h.coordinator().isReadingGoing()) << "a reading still waits: the next press would stop it";
    EXPECT_EQ(h.coordinator().state().statusText(), "Ready");
}

TEST_F(TappingThroughScreenCast, AHoldAfterTheTapReadsTheFocusedTextWithoutAskingAgain)
{
    ASSERT_NO_FATAL_FAILURE(tapWhileTheDesktopAsks());
    h.hotkeys.press(kHoldKey);
    h.advance(0.5); // held past the hold's threshold
    EXPECT_TRUE(QTest::qWaitFor([&] { return startedReadings().size() == 1; }, 10000));
    ASSERT_EQ(startedReadings().size(), 1u);
    EXPECT_NE(startedReadings().back().find("source=focus"), std::string::npos) << startedReadings().back();
    EXPECT_EQ(m_portal.openedWith().size(), 1u) << "the desktop was asked again";
    EXPECT_TRUE(h.coordinator().isSpeechGateOpen());
}

} // namespace
