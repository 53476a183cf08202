/*
 * Tests the reading queue through the coordinator harness: saving a highlight from a notes
 * application, playing saved items one after another, and what interrupts that playback or counts
 * toward the statistics. NotesDesk loads a fake accessibility tree, puts the notes window in front
 * with the pointer on its text, starts the harness and registers the hot keys. Tests drive time
 * with advance and settle. They read back sounds, rendered texts, queue items, log lines and the
 * playing id.
 */
#include "CoordinatorHarness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// Hot key ids as registered by the coordinator: the reading key and the save shortcut.
constexpr std::uint32_t kHoldKey = 4;
constexpr std::uint32_t kSave = 5;

// A notes application (pid 300) whose focused text area holds three paragraphs, highlighted whole
// unless `selection` says otherwise.
std::string notesApp(const std::string& selection)
{
    // The selection fragment is spliced into the text area's object just before its closing
    // braces; an empty string leaves the area without a highlight.
    return R"({"applications": [{"pid": 300, "title": "Notes", "focused": "notes", "children": [
        {"id": "notesWindow", "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
            {"id": "notes", "role": "AXTextArea", "frame": [100, 100, 600, 400],
             "value": "Alpha one.\n\nBeta two.\n\nGamma three.\n",
             "text": {"grid": {"charWidth": 10, "lineHeight": 20}})"
        + selection + "}]}]}]}";
}
// Highlights units 0 to 35, which is all three paragraphs without the trailing newline.
const std::string kWholeHighlight = R"(, "selection": [0, 35])";

// A queue item dated at the harness's start date and attributed to the notes application; it is
// unlistened unless told otherwise.
QueueItem item(std::string id, std::u16string text, bool listened = false)
{
    return QueueItem { .id = std::move(id),
        .date = CoordinatorHarness::kStartDate,
        .appName = u"Notes",
        .bundleID = u"com.example.Notes",
        .text = std::move(text),
        .listened = listened };
}

// Two fixed UUID-shaped ids, so tests can compare them with the playing id.
const std::string kA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string kB = "BBBBBBBB-0000-4000-8000-000000000002";

// The notes application in front, with the pointer on its text.
struct NotesDesk
{
    // Loads the tree and adds the window before the harness starts, then registers the hot keys so
    // the save and reading keys can be pressed.
    void start(const std::string& selection = kWholeHighlight)
    {
        h.loadAccessibilityJson(notesApp(selection));
        h.addWindow(300, ScreenRect(0, 0, 800, 600), "com.example.Notes", QStringLiteral("Notes"));
        h.workspace.setFrontmost(300);
        h.capture.setPointer(ScreenPoint { 110, 110 });
        h.start();
        h.coordinator().registerHotkeys();
    }
    void save()
    {
        h.hotkeys.press(kSave);
        h.settle();
        h.advance(0.4); // past the repeat guard of the save shortcut
    }
    // Advances the clock in 50 ms steps until `done` holds, at most 30 s.
    bool advanceUntil(const std::function<bool()>& done) { return h.advanceUntil(done, 30, 0.05); }
    std::optional<QString> playing() { return h.coordinator().queuePlayingID(); }
    // Each queue item ends in a Completed session, and the session stays Completed while the queue
    // waits before the next item.
    bool finished() { return h.coordinator().state().kind() == SessionState::Kind::Completed; }

    CoordinatorHarness h;
};

struct Queue : ::testing::Test, NotesDesk
{
};

// With no highlight, a save plays "Tink", sets a notice naming the save shortcut (or a general
// wording when the shortcut is off), logs the miss and never captures the window.
TEST(QueueTest, SavingWithNothingHighlightedSavesNothingAndCapturesNothing)
{
    const struct
    {
        const char* name;
        bool shortcutOn;
        const char* notice;
    } cases[] = {
        { "shortcut on", true, "Nothing was saved: highlight some text first, then press Ctrl+Alt+S." },
        { "shortcut off", false, "Nothing was saved: highlight some text first, then press the save shortcut." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotesDesk q;
        q.start(""); // the notes hold no highlight
        // A place of the window without accessible text: reading there would capture the window.
        q.h.capture.setPointer(ScreenPoint { 750, 560 });
        if (!c.shortcutOn)
            q.h.settings().setSaveHotkey(std::nullopt);
        // Called directly rather than through the shortcut, so the notice is checked even with the
        // shortcut turned off.
        q.h.coordinator().saveSelectionToQueue();
        q.h.settle();
        EXPECT_EQ(q.h.sounds.played(), std::vector<std::string> { "Tink" });
        EXPECT_EQ(q.h.coordinator().queueNotice(), QString::fromUtf8(c.notice));
        EXPECT_TRUE(q.h.capture.captureCalls().empty());
        EXPECT_TRUE(q.h.coordinator().queue().items().empty());
        EXPECT_EQ(q.h.readingLog("queue:"), std::vector<std::string> { "queue: save found no highlight" });
    }
}

// The first save appends the highlight after the existing item with a "Pop". Saving the same text
// again after another add leaves a single copy, moved to the end.
TEST_F(Queue, AHighlightIsSavedOnceAsOneTextAndMovesToTheEndWhenSavedAgain)
{
    start();
    h.coordinator().queue().add(item(kA, u"Earlier text."));
    save();
    EXPECT_EQ(h.sounds.played(), std::vector<std::string> { "Pop" });
    EXPECT_EQ(h.coordinator().queueNotice(), std::nullopt);
    ASSERT_EQ(h.coordinator().queue().items().size(), 2U);
    const QueueItem saved = h.coordinator().queue().items().back();
    EXPECT_EQ(saved.text, u"Alpha one.\n\nBeta two.\n\nGamma three.");
    EXPECT_EQ(saved.appName, u"Notes");
    EXPECT_EQ(saved.bundleID, u"com.example.Notes");
    EXPECT_FALSE(saved.listened);
    EXPECT_EQ(h.readingLog("queue:"), std::vector<std::string> { "queue: saved a highlight (31 UTF-16 units)" });

    h.coordinator().queue().add(item(kB, u"Later text."));
    save();
    const auto& items = h.coordinator().queue().items();
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items.back().text, saved.text);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const QueueItem& i) { return i.text == saved.text; }), 1);
    EXPECT_EQ(h.coordinator().state(), SessionState::idle()); // a save never reads
}

// While the own process id equals the frontmost pid 300, a save does nothing and asks for no
// permission. With accessibility off, it prompts once and saves nothing, with no sound and no
// notice.
TEST_F(Queue, ASaveDoesNothingWhileSayloftIsInFrontOrWithoutAccessibility)
{
    start();
    h.workspace.setOwnProcessId(300);
    save();
    EXPECT_TRUE(h.sounds.played().empty());
    EXPECT_TRUE(h.coordinator().queue().items().empty());
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 0);

    h.workspace.setOwnProcessId(1);
    h.accessibilityPermission.setEnabled(false);
    save();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);
    EXPECT_TRUE(h.sounds.played().empty());
    EXPECT_EQ(h.coordinator().queueNotice(), std::nullopt);
    EXPECT_TRUE(h.coordinator().queue().items().empty());
}

// The first id stays playing through the pause after its item finishes, at least 0.45 s and at
// most 0.55 s past the step where the end was seen, and then the second item starts.
TEST_F(Queue, PlaysItemByItemWithAPauseBetween)
{
    start();
    h.coordinator().queue().add(item(kA, u"First saved."));
    h.coordinator().queue().add(item(kB, u"Second saved."));
    h.coordinator().playQueue();
    EXPECT_EQ(playing(), QString::fromStdString(kA));
    ASSERT_TRUE(advanceUntil([&] { return finished(); }));
    EXPECT_TRUE(h.coordinator().queue().items().front().listened);
    EXPECT_EQ(playing(), QString::fromStdString(kA)); // still, during the pause
    h.advance(0.45);
    EXPECT_EQ(playing(), QString::fromStdString(kA));
    h.advance(0.1);
    EXPECT_EQ(playing(), QString::fromStdString(kB));
    ASSERT_TRUE(advanceUntil([&] { return finished(); }));
    EXPECT_EQ(playing(), std::nullopt);
    EXPECT_EQ(h.renderedTexts(), (std::vector<std::string> { "First saved.", "Second saved." }));
    // Both items end up marked listened.
    EXPECT_TRUE(h.coordinator().queue().unlistened().empty());
}

// A given id plays that item even when it is already listened; an unknown or absent id falls back
// to the oldest unlistened item.
TEST(QueueTest, WhatIsPlayedForAnId)
{
    const struct
    {
        const char* name;
        std::optional<std::string> id;
        std::string rendered;
    } cases[] = {
        { "a listened item plays again", kA, "First saved." },
        { "an unknown id plays the oldest unlistened", std::string("not-in-the-queue"), "Second saved." },
        { "no id plays the oldest unlistened", std::nullopt, "Second saved." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness harness;
        harness.start();
        harness.coordinator().queue().add(item(kA, u"First saved.", true));
        harness.coordinator().queue().add(item(kB, u"Second saved."));
        harness.coordinator().playQueue(c.id);
        harness.settle();
        ASSERT_FALSE(harness.renderedTexts().empty());
        EXPECT_EQ(harness.renderedTexts().front(), c.rendered);
    }
}

// With nothing queued, playQueue neither stops the spoken text nor sets a playing id.
TEST_F(Queue, AnEmptyQueueLeavesTheReadingAlone)
{
    start();
    h.coordinator().say(QStringLiteral("A reading that goes on for a while."));
    h.settle();
    EXPECT_EQ(h.coordinator().state().statusText(), "Reading");
    h.coordinator().playQueue();
    EXPECT_EQ(h.coordinator().state().statusText(), "Reading");
    EXPECT_EQ(playing(), std::nullopt);
}

// A stop or a say during the first item, or the reading key during the pause after it, clears the
// playing id, and the second item is never rendered. The first item counts as listened only when
// it had already ended.
TEST(QueueTest, WhatEndsThePlayback)
{
    const struct
    {
        const char* name;
        std::function<void(NotesDesk&)> interrupt;
        bool duringThePause;
    } cases[] = {
        { "a stop", [](NotesDesk& q) { q.h.coordinator().stop(); }, false },
        { "say", [](NotesDesk& q) { q.h.coordinator().say(QStringLiteral("Something else.")); }, false },
        { "the reading key in the pause",
            [](NotesDesk& q) {
                q.h.hotkeys.press(kHoldKey);
                q.h.settle();
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotesDesk q;
        q.start();
        q.h.coordinator().queue().add(item(kA, u"First saved item that takes a while to read aloud."));
        q.h.coordinator().queue().add(item(kB, u"Second saved."));
        q.h.coordinator().playQueue();
        // 0.2 s in, the first item's long text is still being read.
        q.h.advance(0.2);
        if (c.duringThePause) {
            ASSERT_TRUE(q.advanceUntil([&] { return q.finished(); }));
        }
        c.interrupt(q);
        EXPECT_EQ(q.playing(), std::nullopt);
        q.h.advance(1.0);
        EXPECT_EQ(q.playing(), std::nullopt);
        const std::vector<std::string> rendered = q.h.renderedTexts();
        EXPECT_EQ(std::count(rendered.begin(), rendered.end(), "Second saved."), 0);
        // An item left before its end stays unlistened.
        EXPECT_EQ(q.h.coordinator().queue().items().front().listened, c.duringThePause);
    }
}

// say reads its text as a single block with no source bundle; it records no last voice and adds no
// recent statistics entry.
TEST_F(Queue, SayReadsTheTextWithoutCountingIt)
{
    start();
    h.coordinator().say(QStringLiteral("Spoken text.\n\nIn one block."));
    ASSERT_TRUE(h.coordinator().session().payload());
    EXPECT_EQ(h.coordinator().session().payload()->blocks.size(), 1U);
    EXPECT_EQ(h.coordinator().session().payload()->sourceBundleID, std::nullopt);
    ASSERT_TRUE(advanceUntil([&] { return finished(); }));
    EXPECT_EQ(h.coordinator().lastVoiceUsed(), std::nullopt);
    EXPECT_TRUE(h.coordinator().stats().recent().empty());
}

// A queue item interrupted by say counts its heard words, but a say interrupted by a queue item
// counts none. Total words stay 0 after the first second and are checked only after the second
// action.
TEST(QueueTest, WhatWasHeardOfAnInterruptedReadingCountsAsThatReadingDid)
{
    const QString longText
        = QStringLiteral("A long text that goes on and on for many words, far longer than half a second.");
    const struct
    {
        const char* name;
        std::function<void(NotesDesk&)> first;
        std::function<void(NotesDesk&)> second;
        bool counted;
    } cases[] = {
        { "a queue item interrupted by a spoken text",
            [](NotesDesk& q) {
                q.h.coordinator().queue().add(item(kA, u"A long saved text that goes on and on for many words."));
                q.h.coordinator().playQueue();
            },
            [](NotesDesk& q) { q.h.coordinator().say(QStringLiteral("Other.")); }, true },
        { "a spoken text interrupted by a queue item", [&](NotesDesk& q) { q.h.coordinator().say(longText); },
            [](NotesDesk& q) {
                q.h.coordinator().queue().add(item(kA, u"Saved."));
                q.h.coordinator().playQueue();
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotesDesk q;
        q.start();
        c.first(q);
        // Lets part of the first reading be heard before it is interrupted.
        q.h.advance(1.0);
        ASSERT_EQ(q.h.coordinator().stats().stats().totalWords, 0);
        c.second(q);
        EXPECT_EQ(q.h.coordinator().stats().stats().totalWords > 0, c.counted);
    }
}

} // namespace
