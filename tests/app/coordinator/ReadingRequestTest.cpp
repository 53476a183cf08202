/*
 * Tests a reading request end to end through the coordinator. A request is an activate at a screen
 * point, followed by a lookup in the accessibility tree the harness loads or scripts and by the
 * optional speech gate. It ends in session states and in what is recorded: diagnostics, the last
 * reading, listening stats and log lines. The ReadingRequest fixture places the notes application
 * described by notesApp on screen as the frontmost one. Tests that need another setup build their
 * own harness. Time moves only through the harness: settle runs pending work and advance moves the
 * fake clock, so checks between steps see intermediate states.
 */
#include "CoordinatorHarness.h"

#include "FakeHttpServer.h"
#include "UnicodeText.h"

#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

// A notes application (pid 200) whose window (0, 0, 1000, 800) holds a focused text area on a
// 10-point grid from (100, 100); "This" of its first line starts at x 230. `selection` is its
// selected range, none when absent. A password field sits at (600, 100).
std::string notesApp(const std::string& text, std::optional<std::pair<int, int>> selection = std::nullopt)
{
    nlohmann::json area = { { "id", "notes" }, { "role", "AXTextArea" }, { "frame", { 100, 100, 400, 200 } },
        { "value", text }, { "text", { { "grid", { { "charWidth", 10 }, { "lineHeight", 20 } } } } } };
    if (selection)
        area["selection"] = { selection->first, selection->second };
    // The secure subrole is what makes a request at kOnPassword end with "Secure field — not
    // reading".
    const nlohmann::json password = { { "id", "password" }, { "role", "AXTextField" },
        { "subrole", "AXSecureTextField" }, { "frame", { 600, 100, 200, 20 } }, { "value", "hunter2" } };
    const nlohmann::json window
        = { { "role", "AXWindow" }, { "frame", { 0, 0, 1000, 800 } }, { "children", { area, password } } };
    // Pid 200 ties this tree to the window that prepare registers, with "notes" as the focused
    // element.
    return nlohmann::json {
        { "applications", { { { "pid", 200 }, { "focused", "notes" }, { "children", { window } } } } }
    }.dump();
}

constexpr const char* kNotes = "Hello world. This is a test.\n\nSecond paragraph here.\n";
// Column (235 − 100) / 10 = 13 is the "T" of "This" in "Hello world. This".
constexpr ScreenPoint kOnThis { 235, 110 };
constexpr ScreenPoint kOnTest { 335, 110 };
// This point lies inside the password field's frame, 600–800 by 100–120.
constexpr ScreenPoint kOnPassword { 650, 110 };

bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The tape's state entries, in order.
Lines states(const Lines& tape)
{
    Lines found;
    for (const auto& entry : tape) {
        if (entry.rfind("state=", 0) == 0)
            found.push_back(entry.substr(6));
    }
    return found;
}

// The notes application on screen and frontmost; with `accessible`, its accessibility tree too.
void prepare(CoordinatorHarness& h, const std::string& text = kNotes,
    std::optional<std::pair<int, int>> selection = std::nullopt, bool accessible = true)
{
    if (accessible)
        h.loadAccessibilityJson(notesApp(text, selection));
    h.addWindow(200, ScreenRect(0, 0, 1000, 800), "org.example.Notes", QStringLiteral("Notes"));
    h.workspace.setFrontmost(200);
}

// SetUp prepares h but does not start it. Each test calls h.start() itself, after any extra
// windows or settings it needs.
class ReadingRequest : public ::testing::Test
{
protected:
    void SetUp() override { prepare(h); }

    AppCoordinator& c() { return h.coordinator(); }
    // Runs the request's lookup to its end.
    void request(ScreenPoint point, bool gated = false)
    {
        c().activate(point, gated);
        h.settle();
    }

    CoordinatorHarness h;
};

// Reading starts at the word under the pointer, so speech begins with "test.". The diagnostic
// record appears only at first speech, 0.3 s later, with the marks context, ax-cursor and
// first-speech. Twenty seconds on, the session has finished. Its stats entry counts 4 words:
// "test." and "Second paragraph here.".
TEST_F(ReadingRequest, TheRoadOfOneReading)
{
    h.start();
    request(kOnTest);
    EXPECT_EQ(
        c().detail().toStdString(), "Accessibility text · anchor: word · confidence: high · continues beyond view");
    ASSERT_FALSE(h.renderedTexts().empty());
    EXPECT_EQ(h.renderedTexts().front().rfind("test.", 0), 0u) << h.renderedTexts().front();
    ASSERT_TRUE(c().lastReading());
    EXPECT_EQ(c().lastReading()->appName, "Notes");
    EXPECT_EQ(c().lastReading()->mode, "mouse");
    EXPECT_EQ(c().lastReading()->origin, "Accessibility text");
    EXPECT_EQ(c().lastReading()->firstSentence, "test.");
    EXPECT_TRUE(c().diagnostics().empty()) << "recorded at first speech";

    h.advance(0.3);
    ASSERT_EQ(c().diagnostics().size(), 1u);
    const DiagnosticRecord& record = c().diagnostics()[0];
    EXPECT_EQ(record.outcome(), "read");
    // The selection is asked beside the read at the pointer, not on this reading's way.
    EXPECT_EQ(markLabels(record), (Lines { "context", "ax-cursor", "first-speech" }));
    EXPECT_EQ(record.bundleID(), "org.example.Notes");
    EXPECT_EQ(c().lastVoiceUsed(), "System Default");

    h.advance(20);
    EXPECT_EQ(states(h.tape()), (Lines { "Locating text…", "Reading", "Finished available document", "Ready" }));
    ASSERT_EQ(c().stats().recent().size(), 1u);
    const ListenEntry& entry = c().stats().recent().front();
    EXPECT_EQ(entry.appName, u"Notes");
    EXPECT_EQ(entry.bundleID, u"org.example.Notes");
    EXPECT_FALSE(entry.wasSelection);
    EXPECT_EQ(entry.words, 4) << "test. Second paragraph here.";
    EXPECT_EQ(h.readingLog("session: "), Lines { "session: Finished available document" });
}

// A completed session stays completed for four seconds. At 3.9 s it still is; at 4.1 s it is idle.
TEST_F(ReadingRequest, ReturnsToIdleFourSecondsAfterTheEnd)
{
    h.start();
    request(kOnThis);
    h.advanceUntil([&] { return c().state().kind() == SessionState::Kind::Completed; }, 100, 0.1);
    ASSERT_EQ(c().state().kind(), SessionState::Kind::Completed);
    h.advance(3.9);
    EXPECT_EQ(c().state().kind(), SessionState::Kind::Completed);
    h.advance(0.2);
    EXPECT_EQ(c().state(), SessionState::idle());
}

// Behind a closed gate, the lookup, detail and last reading are all done, but the state stays
// preparing and nothing is rendered.
TEST_F(ReadingRequest, AGatedRequestSpeaksOnlyOnceTheGateOpens)
{
    h.start();
    request(kOnThis, true);
    EXPECT_FALSE(c().isSpeechGateOpen());
    h.advance(1);
    EXPECT_TRUE(h.renderedTexts().empty());
    EXPECT_EQ(c().state(), SessionState::preparing());
    // Everything but the start is done already.
    EXPECT_FALSE(c().detail().isEmpty());
    EXPECT_TRUE(c().lastReading());

    // Clearing the tape makes its first entry the one caused by opening the gate.
    h.clearTape();
    c().openSpeechGate();
    h.settle();
    EXPECT_TRUE(c().isSpeechGateOpen());
    EXPECT_EQ(h.tape().front(), "changed");
    EXPECT_EQ(c().state(), SessionState::speaking());
    ASSERT_FALSE(h.renderedTexts().empty());
}

// A failure behind a closed gate stays silent and unrecorded. The sound, the "failed: " last
// reading and the one diagnostic appear only when the gate opens.
TEST_F(ReadingRequest, AFailureWaitsSilentlyBehindTheGate)
{
    h.start();
    request(kOnPassword, true);
    h.advance(1);
    EXPECT_EQ(c().state(), SessionState::preparing());
    EXPECT_TRUE(h.sounds.played().empty());
    EXPECT_FALSE(c().lastReading());
    EXPECT_TRUE(c().diagnostics().empty());

    c().openSpeechGate();
    // No settle is needed: opening the gate applies the held failure at once.
    EXPECT_EQ(c().state().kind(), SessionState::Kind::Failed);
    EXPECT_EQ(c().state().statusText(), "Secure field — not reading");
    EXPECT_EQ(h.sounds.played(), Lines { "Tink" });
    ASSERT_TRUE(c().lastReading());
    EXPECT_EQ(c().lastReading()->origin, "failed: Secure field — not reading");
    ASSERT_EQ(c().diagnostics().size(), 1u);
    EXPECT_EQ(c().diagnostics()[0].outcome(), "failed: Secure field — not reading");
}

// Stopping the session before the gate opens discards a held success (kOnThis) and a held failure
// (kOnPassword) alike. Nothing is spoken, no sound plays, and no diagnostic is written before or
// after.
TEST_F(ReadingRequest, StoppedBeforeTheGateOpensNothingSoundsAndNothingIsRecorded)
{
    for (const ScreenPoint point : { kOnThis, kOnPassword }) {
        SCOPED_TRACE(point.x);
        // A separate harness per point, because the fixture's h would carry the first point's
        // state into the second.
        CoordinatorHarness h2;
        prepare(h2);
        h2.start();
        AppCoordinator& coordinator = h2.coordinator();
        coordinator.activate(point, true);
        h2.settle();
        const auto diagnostics = coordinator.diagnostics().size();
        coordinator.session().stop();
        coordinator.openSpeechGate();
        h2.advance(2);
        EXPECT_EQ(coordinator.state(), SessionState::stopped());
        EXPECT_TRUE(h2.sounds.played().empty());
        EXPECT_TRUE(h2.renderedTexts().empty());
        EXPECT_EQ(coordinator.diagnostics().size(), diagnostics);
        EXPECT_EQ(diagnostics, 0u);
    }
}

// Selection { 0, 10 } covers all of "P1\n\nP2\n\nP3" (2 + 2 + 2 + 2 + 2 characters). It becomes
// one block per paragraph, with mode "highlight" and first sentence "P1".
TEST(ReadingRequestSelection, ASelectionIsReadParagraphByParagraph)
{
    CoordinatorHarness h;
    prepare(h, "P1\n\nP2\n\nP3", std::pair { 0, 10 });
    h.start();
    AppCoordinator& coordinator = h.coordinator();
    // This plain TEST mirrors the fixture's c() and request helpers with local lambdas.
    const auto c = [&coordinator]() -> AppCoordinator& { return coordinator; };
    const auto request = [&](ScreenPoint point) {
        coordinator.activate(point, false);
        h.settle();
    };
    request(kOnThis);
    EXPECT_EQ(c().detail().toStdString(),
        "Selection (Accessibility) · anchor: character · confidence: high · visible text only");
    ASSERT_TRUE(c().session().payload());
    EXPECT_EQ(c().session().payload()->blocks.size(), 3u);
    ASSERT_TRUE(c().lastReading());
    EXPECT_EQ(c().lastReading()->mode, "highlight");
    EXPECT_EQ(c().lastReading()->origin, "Selection (Accessibility)");
    EXPECT_EQ(c().lastReading()->firstSentence, "P1");
    h.advance(3);
    // The read at the pointer begins beside the selection's question, and on a loaded machine it
    // may speak before the highlight takes its place (as it should): the highlight's own reading is
    // its three paragraphs in order, after whatever was spoken before it.
    const Lines rendered = h.renderedTexts();
    // Only the last three rendered texts are checked, since the pointer's read may speak first.
    ASSERT_GE(rendered.size(), 3u);
    EXPECT_EQ(Lines(rendered.end() - 3, rendered.end()), (Lines { "P1", "P2", "P3" }));
    EXPECT_TRUE(contains(states(h.tape()), "Finished selection"));
    h.advance(5);
    ASSERT_EQ(c().stats().recent().size(), 1u);
    EXPECT_TRUE(c().stats().recent().front().wasSelection);
}

// With no tree loaded, the request fails with "Accessibility permission needed". It prompts for
// permission once and records only the "context" mark. The failure sound plays only when the
// player panel is hidden. The failure state persists.
TEST_F(ReadingRequest, WithoutAccessibilityTheRequestFailsAndAsksForIt)
{
    for (const bool showPlayer : { false, true }) {
        SCOPED_TRACE(showPlayer);
        CoordinatorHarness h2;
        prepare(h2, kNotes, std::nullopt, false);
        h2.defaults.setValue("showPlayerPanel", showPlayer);
        h2.start();
        AppCoordinator& coordinator = h2.coordinator();
        coordinator.activate(kOnThis, false);
        h2.settle();
        EXPECT_EQ(coordinator.state().statusText(), "Accessibility permission needed");
        EXPECT_EQ(h2.sounds.played(), showPlayer ? Lines {} : Lines { "Tink" });
        ASSERT_TRUE(coordinator.lastReading());
        EXPECT_EQ(coordinator.lastReading()->origin, "failed: Accessibility permission needed");
        EXPECT_EQ(coordinator.lastReading()->mode, "mouse");
        EXPECT_EQ(coordinator.lastReading()->appName, "Notes");
        ASSERT_EQ(coordinator.diagnostics().size(), 1u);
        EXPECT_EQ(coordinator.diagnostics()[0].outcome(), "failed: Accessibility permission needed");
        EXPECT_EQ(coordinator.diagnostics()[0].bundleID(), "org.example.Notes");
        EXPECT_EQ(markLabels(coordinator.diagnostics()[0]), Lines { "context" });
        EXPECT_EQ(h2.accessibilityPermission.promptCount(), 1);
        EXPECT_EQ(coordinator.detail(), QString());
        EXPECT_TRUE(h2.logger.messages("ax").front().ends_with("axTrusted=false"));
        h2.advance(10);
        EXPECT_EQ(coordinator.state().statusText(), "Accessibility permission needed") << "a failure stays";
    }
}

// Three activations: on the notes window, at a point outside every window (window=none), and with
// no frontmost application (front=nil).
TEST_F(ReadingRequest, TheActivateTraceNamesTheFrontApplicationAndTheWindow)
{
    h.start();
    request(kOnThis);
    request(ScreenPoint { 2000, 2000 });
    h.workspace.setFrontmost(std::nullopt);
    request(kOnThis);
    const auto traces = h.logger.messages("ax");
    Lines activations;
    std::copy_if(traces.begin(), traces.end(), std::back_inserter(activations),
        [](const std::string& line) { return line.rfind("activate: ", 0) == 0; });
    EXPECT_EQ(activations,
        (Lines { "activate: front=org.example.Notes self=false window=pid 200 axTrusted=true",
            "activate: front=org.example.Notes self=false window=none axTrusted=true",
            "activate: front=nil self=false window=pid 200 axTrusted=true" }));
}

// A new activate while speaking stops the engine synchronously, with no settle. At that moment it
// writes the first reading's stats entry with the words heard so far. totalWords grows only when
// an entry is written, so it is below the entry's count before and equal to it after.
TEST_F(ReadingRequest, ANewRequestMidSpeechStopsAtOnceAndKeepsTheWordsHeard)
{
    h.start();
    request(kOnThis);
    h.advance(0.6);
    ASSERT_EQ(c().state(), SessionState::speaking());
    const auto heardBefore = c().stats().stats().totalWords;

    c().activate(kOnThis, false);
    EXPECT_EQ(c().state(), SessionState::preparing()) << "the engine stopped at once";
    ASSERT_EQ(c().stats().recent().size(), 1u) << "the first entry is written at the second request";
    EXPECT_GT(c().stats().recent().front().words, heardBefore);
    EXPECT_EQ(c().stats().recent().front().words, c().stats().stats().totalWords);
    h.settle();
    h.advance(20);
    EXPECT_EQ(c().stats().recent().size(), 2u);
}

// The frontmost application is pid 300, but the reading is credited to the owner of the window
// under the pointer.
TEST_F(ReadingRequest, AWindowOfABackgroundApplicationIsAttributedToIt)
{
    h.workspace.addRunning(ApplicationInfo { 300, "org.example.Front", QStringLiteral("Front"), std::nullopt });
    h.workspace.setFrontmost(300);
    h.start();
    request(kOnThis);
    ASSERT_TRUE(c().lastReading());
    EXPECT_EQ(c().lastReading()->appName, "Notes");
    EXPECT_EQ(c().lastReading()->bundleID, "org.example.Notes");
    h.advance(20);
    ASSERT_EQ(c().stats().recent().size(), 1u);
    EXPECT_EQ(c().stats().recent().front().appName, u"Notes");
}

// The pointer is on the Viewer window (pid 500), while the selection { 6, 5 }, "world", belongs to
// the frontmost Notes. The last reading is named after Viewer, but the voice rule, the stats entry
// and the selection flag follow Notes.
TEST(ReadingRequestSelection, TheSelectionsOwnApplicationGetsTheEntryAndItsVoice)
{
    CoordinatorHarness h;
    prepare(h, kNotes, std::pair { 6, 5 });
    // The pointer rests on another application's window; the selection is the frontmost one's.
    h.addWindow(500, ScreenRect(1200, 0, 800, 800), "org.example.Viewer", QStringLiteral("Viewer"));
    h.synthesizer.setVoices({ defaultVoice("voice.notes", "Notes Voice") }, "voice.notes");
    h.start();
    AppCoordinator& c = h.coordinator();
    AppVoiceRule rule;
    rule.bundleID = "org.example.Notes";
    rule.voice = AppVoiceRule::Voice::apple("voice.notes");
    h.settings().setAppVoices({ rule });

    c.activate(ScreenPoint { 1300, 300 }, false);
    h.settle();
    ASSERT_TRUE(c.lastReading());
    EXPECT_EQ(c.lastReading()->appName, "Viewer") << "remembered before the text's application is known";
    EXPECT_EQ(c.session().voiceIdentifier(), "voice.notes");
    h.advance(10);
    EXPECT_EQ(h.renderedTexts(), Lines { "world" });
    ASSERT_EQ(c.stats().recent().size(), 1u);
    EXPECT_EQ(c.stats().recent().front().appName, u"Notes");
    EXPECT_EQ(c.stats().recent().front().bundleID, u"org.example.Notes");
    EXPECT_TRUE(c.stats().recent().front().wasSelection);
}

// A second activate before the first lookup answers supersedes it, whether the first would have
// succeeded or failed. Only (105, 150), "Second paragraph here.", is spoken: no failure sound, one
// diagnostic.
TEST_F(ReadingRequest, AnOverriddenLookupHasNoEffectWhetherItSucceedsOrFails)
{
    for (const ScreenPoint first : { kOnThis, kOnPassword }) {
        SCOPED_TRACE(first.x);
        CoordinatorHarness h2;
        prepare(h2);
        h2.start();
        AppCoordinator& coordinator = h2.coordinator();
        coordinator.activate(first, false);
        // Before the first lookup has answered.
        coordinator.activate(ScreenPoint { 105, 150 }, false);
        h2.settle();
        h2.advance(0.3);
        EXPECT_TRUE(h2.sounds.played().empty());
        EXPECT_EQ(coordinator.state(), SessionState::speaking());
        ASSERT_FALSE(h2.renderedTexts().empty());
        EXPECT_EQ(h2.renderedTexts().front(), "Second paragraph here.");
        EXPECT_EQ(coordinator.diagnostics().size(), 1u);
        EXPECT_EQ(coordinator.lastReading()->firstSentence, "Second paragraph here.");
    }
}

// The first point lies on a Viewer window whose text exists only as recognized screen lines.
// Replacing that lookup before it settles means the window is never captured.
TEST_F(ReadingRequest, AReplacedLookupStopsBeforeReadingAWindowImage)
{
    // A viewer whose window shows its text only as pixels.
    h.addWindow(500, ScreenRect(1200, 0, 800, 800), "org.example.Viewer", QStringLiteral("Viewer"));
    h.recognizer.setLines(screenLines({ u"Drawn only as pixels.", u"Never exposed." }, 1250, 300));
    h.start();
    c().activate(ScreenPoint { 1260, 308 }, false);
    c().activate(kOnTest, false);
    h.settle();
    EXPECT_TRUE(h.capture.captureCalls().empty()) << "nobody could take the first lookup's result";
    h.advance(0.3);
    ASSERT_FALSE(h.renderedTexts().empty());
    EXPECT_EQ(h.renderedTexts().front().rfind("test.", 0), 0u);
}

// The first lookup is reused only after a tap, within six points and less than 0.6 s. Each lookup
// logs one "selection: " line, so reuse shows as one such line instead of two. Reuse also shows as
// a "reused-lookup" mark in place of "ax-cursor".
TEST_F(ReadingRequest, ALookupIsReusedAfterATapWithinSixPointsAndLessThanSixTenthsOfASecond)
{
    struct Case
    {
        const char* name;
        bool tapped;
        double dx;
        double later;
        bool reused;
    };
    const Case cases[] = {
        { "same place, soon after a tap", true, 6, 0.5, true },
        { "without a tap", false, 0, 0.1, false },
        { "seven points away", true, 7, 0.1, false },
        { "six tenths later", true, 0, 0.6, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CoordinatorHarness h2;
        prepare(h2);
        h2.start();
        AppCoordinator& coordinator = h2.coordinator();
        coordinator.activate(kOnThis, true);
        h2.settle();
        // allowLookupReuse stands for the tap. Without it, even the same point soon after is
        // looked up again.
        if (test.tapped)
            coordinator.allowLookupReuse();
        h2.scheduler.advance(test.later);
        coordinator.activate(ScreenPoint { kOnThis.x + test.dx, kOnThis.y }, false);
        h2.settle();
        h2.advance(0.3);
        const auto selections = h2.logger.messages("ax");
        const auto lookups = std::count_if(selections.begin(), selections.end(),
            [](const std::string& line) { return line.rfind("selection: ", 0) == 0; });
        EXPECT_EQ(lookups, test.reused ? 1 : 2);
        ASSERT_EQ(coordinator.diagnostics().size(), 1u);
        const Lines labels = markLabels(coordinator.diagnostics()[0]);
        EXPECT_EQ(labels.front(), "context");
        EXPECT_EQ(labels[1], test.reused ? "reused-lookup" : "ax-cursor");
    }
}

} // namespace

// With the online voice in use, the first two utterances' audio is asked for as soon as the text is
// found, before the hold opens the gate; nothing is spoken yet.
TEST_F(ReadingRequest, AnOnlineVoiceIsAskedForTheFirstUtterancesBeforeTheGateOpens)
{
    // The online voice is pointed at a local fake server and turned on through settings.
    // applySpeechSettings must then run for usingEleven to report true.
    FakeHttpServer server;
    h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
    h.storeElevenKey();
    h.start();
    h.settings().setElevenEnabled(true);
    h.settings().setElevenVoiceID(std::string("own-voice"));
    c().applySpeechSettings();
    ASSERT_TRUE(c().usingEleven());

    request(ScreenPoint { 105, 110 }, true); // "Hello", gated
    // The HTTP requests go to a real local server, not through the fake clock. So the test spins
    // the Qt event loop for up to 5000 ms until two requests arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 2; }, 5000));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.path, "/v1/text-to-speech/own-voice/stream");
    }
    // The first utterance's text is read from the request's JSON body. It must be non-empty and at
    // most 80 UTF-16 units.
    const auto first = nlohmann::json::parse(requests[0].body).value("text", std::string());
    EXPECT_FALSE(first.empty());
    EXPECT_LE(QString::fromStdString(first).size(), 80);
    EXPECT_TRUE(h.renderedTexts().empty()) << "the gate is still closed";
    EXPECT_TRUE(h.onlineAudio.output().empty());
}

// The harness answers the coordinator's accessibility calls itself when asked to: what the scripted
// extractors answer is what is read, and the web page's host they give lands on that reading.
TEST(ReadingRequestScripted, TheScriptedExtractorsAnswersAreRead)
{
    // In scripted mode, the cursor reader's quick result and the full result carry the same text.
    // The web host comes from the script's webHost answer.
    CoordinatorHarness h;
    h.accessibilityAnswers = CoordinatorHarness::AccessibilityAnswers::Scripted;
    h.accessibilityPermission.setEnabled(true);
    h.addWindow(200, ScreenRect(0, 0, 1000, 800), "org.example.Browser", QStringLiteral("Browser"));
    h.workspace.setFrontmost(200);
    h.scriptedAXCursor.quickResult = cursorResult({ u"Words only the script knows." });
    h.scriptedAX.fullResult = h.scriptedAXCursor.quickResult;
    h.scriptedAX.host = "news.example.org";
    h.start();

    h.coordinator().activate(kOnThis, false);
    h.settle();
    ASSERT_TRUE(h.advanceUntil([&h] { return !h.renderedTexts().empty(); }));
    EXPECT_EQ(h.renderedTexts().front(), "Words only the script knows.");
    EXPECT_TRUE(h.scriptedAXCursor.wasCalled("quick"));
    ASSERT_TRUE(h.coordinator().lastReading());
    EXPECT_EQ(h.coordinator().lastReading()->site, "news.example.org");
    EXPECT_TRUE(h.scriptedAX.wasCalled("webHost"));
}

// The frontmost application's selection is asked beside the read at the pointer, not before it: the
// text found at the pointer waits a moment for the answer, so a highlight answered within it (on a
// busy machine, well after the pointer's read) is read alone, without a word of the pointer's text;
// past that moment the reading at the pointer starts, and a highlight (read alone) or a refusal
// takes its place whenever it comes.
TEST(ReadingRequestScripted, TheSelectionIsAskedBesideTheReadAtThePointerAndAHighlightTakesItsPlace)
{
    // Nine cases cross three selection answers (a highlight, nothing, a password field) with three
    // timings. Quick and late highlights are read alone. A slow highlight follows the pointer's
    // text. A password field that answers in time stops everything before speech. If it answers
    // slowly, the pointer's text is heard before the session ends in failure.
    const std::string pointerText = "Words at the pointer go on.";
    const std::string highlight = "Only this highlighted line.";
    enum class Selection { Highlight, Nothing, PasswordField };
    // When the selection answers: before the read at the pointer ends; after it, but within the
    // moment its text waits; or only once the reading at the pointer has begun.
    enum class Answer { Quick, Late, Slow };
    const struct
    {
        const char* name;
        Selection selection;
        Answer answer;
        std::vector<std::string> spokenFirst; // what is rendered before the selection answers
        std::vector<std::string> spokenInTheEnd;
        SessionState::Kind endState;
    } cases[] = {
        { "a slow highlight", Selection::Highlight, Answer::Slow, { pointerText }, { pointerText, highlight },
            SessionState::Kind::Completed },
        { "a late highlight", Selection::Highlight, Answer::Late, {}, { highlight }, SessionState::Kind::Completed },
        { "a quick highlight", Selection::Highlight, Answer::Quick, {}, { highlight },
            SessionState::Kind::Completed },
        { "slowly nothing highlighted", Selection::Nothing, Answer::Slow, { pointerText }, { pointerText },
            SessionState::Kind::Completed },
        { "late, nothing highlighted", Selection::Nothing, Answer::Late, {}, { pointerText },
            SessionState::Kind::Completed },
        { "quickly nothing highlighted", Selection::Nothing, Answer::Quick, {}, { pointerText },
            SessionState::Kind::Completed },
        { "a password field, slowly", Selection::PasswordField, Answer::Slow, { pointerText }, { pointerText },
            SessionState::Kind::Failed },
        { "a password field, late", Selection::PasswordField, Answer::Late, {}, {}, SessionState::Kind::Failed },
        { "a password field, quickly", Selection::PasswordField, Answer::Quick, {}, {},
            SessionState::Kind::Failed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.accessibilityAnswers = CoordinatorHarness::AccessibilityAnswers::Scripted;
        h.accessibilityPermission.setEnabled(true);
        h.addWindow(200, ScreenRect(0, 0, 1000, 800), "org.example.Editor", QStringLiteral("Editor"));
        h.workspace.setFrontmost(200);
        h.scriptedAXCursor.quickResult = cursorResult({ Unicode::fromUtf8(pointerText) });
        h.scriptedAX.fullResult = h.scriptedAXCursor.quickResult;
        SelectionObservation& o = h.scriptedAX.observation;
        o.frontmostPID = 200;
        o.focusedElementPID = 200;
        o.focusedRole = "AXTextArea";
        o.isSecure = c.selection == Selection::PasswordField;
        if (c.selection == Selection::Highlight) {
            o.selectedText = Unicode::fromUtf8(highlight);
            // The range length uses the UTF-8 byte count, which equals the UTF-16 length here
            // because the text is ASCII.
            o.selectedRange = Utf16Range { 0, std::int64_t(highlight.size()) };
        }
        // A held observeSelection keeps its answer back until release. Quick cases leave it
        // unheld, so it answers at once.
        if (c.answer != Answer::Quick) {
            h.scriptedAX.hold("observeSelection");
        }
        h.start();

        h.coordinator().activate(kOnThis, false);
        if (c.answer == Answer::Late) {
            // The pointer's text is found, and most of the moment it waits passes unheard.
            ASSERT_TRUE(h.advanceUntil([&h] { return h.scriptedAXCursor.wasCalled("quick"); }, 0.1));
            // Nine tenths of the selection wait pass after the pointer's text is found. A late
            // answer therefore still comes inside the wait, before any speech.
            h.advance(AppCoordinator::kSelectionWait * 0.9);
            EXPECT_EQ(h.renderedTexts(), c.spokenFirst) << "speech began before the selection answered";
            h.scriptedAX.release("observeSelection");
        }
        if (c.answer == Answer::Slow) {
            // The reading task waits for the held answer, so the coordinator cannot settle yet.
            ASSERT_TRUE(h.advanceUntil([&h] { return !h.renderedTexts().empty(); }, 5));
            EXPECT_EQ(h.renderedTexts(), c.spokenFirst) << "speech began before the selection answered";
            EXPECT_FALSE(h.scriptedAX.wasCalled("quick")) << "the pointer is read once, on the cursor's reader";
            h.scriptedAX.release("observeSelection");
        }
        h.settle();
        // The loop runs until the session is no longer active. Then the full spoken sequence and
        // the final state are compared.
        EXPECT_TRUE(h.advanceUntil([&h] { return !h.coordinator().state().isActive(); }));
        EXPECT_EQ(h.renderedTexts(), c.spokenInTheEnd);
        EXPECT_EQ(h.coordinator().state().kind(), c.endState);
        EXPECT_TRUE(h.scriptedAXCursor.wasCalled("quick"));
    }
}
