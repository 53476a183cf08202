#include "CoordinatorHarness.h"

#include "coordinator/ProgressiveAppend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "UnicodeText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

// A web page of `count` paragraphs of 900 characters ("Line <i> xxx….") in a window of
// (0, 0, 1000, 1600), one every 40 points from y 20: a quick read stops after 5 of them.
std::string longPage(int pid, int count)
{
    auto items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string text = "Line " + std::to_string(i) + " " + std::string(892, 'x') + ".";
        items.push_back({ { "role", "AXStaticText" }, { "value", text }, { "frame", { 10, 20 + 40 * i, 600, 20 } } });
    }
    const nlohmann::json web = { { "role", "AXWebArea" }, { "frame", { 0, 0, 1000, 1600 } }, { "children", items } };
    const nlohmann::json window
        = { { "role", "AXWindow" }, { "frame", { 0, 0, 1000, 1600 } }, { "children", { web } } };
    return nlohmann::json { { "applications", { { { "pid", pid }, { "children", { window } } } } } }.dump();
}

bool anyStartsWith(const Lines& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

using Texts = std::vector<std::u16string>;

// One body block per text, numbered from 0.
std::vector<ReadingBlock> bodyBlocks(const Texts& texts)
{
    std::vector<ReadingBlock> made;
    for (const auto& text : texts)
        made.push_back(makeBlock(text, BlockRole::Body, std::nullopt, std::int64_t(made.size())));
    return made;
}

// The texts of the blocks a continuation appends; absent when it appends none because the reads
// do not line up.
std::optional<Texts> appendedTexts(const std::optional<std::vector<ReadingBlock>>& appended)
{
    if (!appended)
        return std::nullopt;
    Texts texts;
    for (const auto& block : *appended)
        texts.push_back(block.text);
    return texts;
}

// What the quick read kept, the full read's block texts, and the texts appended after them.
struct AppendCase
{
    const char* name;
    Texts kept;
    Texts full;
    std::optional<Texts> appended;
};

// Advances until the session has left the active states (at most a minute of speech).
void speakToTheEnd(CoordinatorHarness& h)
{
    h.advanceUntil([&] { return !h.coordinator().state().isActive(); }, 60, 0.1);
}

TEST(ReadingStart, TheRestOfAnAccessibleDocumentIsAppendedWhileTheFirstPartSpeaks)
{
    for (const bool gated : { false, true }) {
        SCOPED_TRACE(gated);
        CoordinatorHarness h;
        h.loadAccessibilityJson(longPage(400, 6));
        h.addWindow(400, ScreenRect(0, 0, 1000, 1600), "org.example.Browser", QStringLiteral("Browser"));
        h.start();
        AppCoordinator& c = h.coordinator();
        c.activate(ScreenPoint { 20, 25 }, gated);
        h.settle();
        EXPECT_EQ(h.readingLog("progressive: "), Lines { "progressive: appended 2 blocks after 4 quick ones" });
        if (gated) {
            // The continuation ended before the start: its blocks wait for the gate.
            EXPECT_FALSE(c.session().payload());
            c.openSpeechGate();
        }
        ASSERT_TRUE(c.session().payload());
        EXPECT_EQ(c.session().payload()->blocks.size(), 4u);
        speakToTheEnd(h);
        EXPECT_EQ(c.state().statusText(), "Finished available document");
        EXPECT_TRUE(anyStartsWith(h.renderedTexts(), "Line 5"));
        EXPECT_TRUE(anyStartsWith(h.renderedTexts(), "Line 4"));
    }
}

TEST(ReadingStart, AFullReadIsAppendedOnlyWhenItLinesUpWithTheQuickOne)
{
    const AppendCase cases[] = {
        { "the same start", { u"A.", u"B." }, { u"A.", u"B.", u"C.", u"D." }, Texts { u"C.", u"D." } },
        { "the kept text is the paragraph's second half", { u"half of P." }, { u"The first half of P.", u"Q.", u"R." },
            Texts { u"Q.", u"R." } },
        { "the full read starts later in the paragraph", { u"The first half of P." }, { u"half of P.", u"Q." },
            Texts { u"Q." } },
        { "a second block that differs", { u"half of P.", u"Q." }, { u"The first half of P.", u"Q!", u"R." },
            std::nullopt },
        { "a first block that differs", { u"P." }, { u"X.", u"Q." }, std::nullopt },
        { "no more blocks than kept", { u"P.", u"Q." }, { u"Other.", u"Q." }, Texts {} },
        { "the only kept text stops inside its paragraph", { u"half of P," }, { u"half of P, and more.", u"Q." },
            Texts { u"and more.", u"Q." } },
        { "the last kept text stops inside its paragraph", { u"P.", u"Q starts" }, { u"P.", u"Q starts here.", u"R." },
            Texts { u"here.", u"R." } },
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appendedTexts(blocksAfterQuickRead(c.kept, bodyBlocks(c.full))), c.appended);
    }
}

TEST(ReadingStart, AFullReadThatDoesNotLineUpGoesOnAfterTheLastBlockRead)
{
    const AppendCase cases[] = {
        // The quick read was cut inside a table and spoke a row without its column names.
        { "a table row rendered otherwise", { u"Intro.", u"Seagull. Marta Olsen, North pier." },
            { u"Intro.", u"Table with columns: Vessel, Captain, Berth, Catch.",
                u"Seagull. Captain: Marta Olsen, Berth: North pier, Catch: Mackerel.",
                u"Kestrel. Captain: Jon Berg, Berth: South pier, Catch: Herring.", u"After the table." },
            Texts { u"Kestrel. Captain: Jon Berg, Berth: South pier, Catch: Herring.", u"After the table." } },
        { "a paragraph the quick read could not reach", { u"A one.", u"C three.", u"D four." },
            { u"A one.", u"B two.", u"C three.", u"D four.", u"E five." }, Texts { u"E five." } },
        { "the last kept text stops inside its paragraph", { u"X.", u"Q starts" },
            { u"Heading.", u"P.", u"Q starts here.", u"R." }, Texts { u"here.", u"R." } },
        { "case and marks aside", { u"Other.", u"\u201CDon't\u201D, she said" }, { u"DON'T she said.", u"Next." },
            Texts { u"Next." } },
        { "a kept text without words counts the one before it", { u"Other.", u"Go on.", u"\u2014" },
            { u"Go on.", u"Then." }, Texts { u"Then." } },
        { "of repeated texts the one nearest its place", { u"A.", u"B.", u"Same words." },
            { u"Same words.", u"A!", u"B!", u"Same words.", u"Last." }, Texts { u"Last." } },
        { "its words nowhere", { u"Other.", u"Gone." }, { u"P.", u"Q." }, std::nullopt },
        { "out of order", { u"two one" }, { u"one two", u"Q." }, std::nullopt },
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appendedTexts(blocksAfterLastKept(c.kept, bodyBlocks(c.full))), c.appended);
    }
}

TEST(ReadingStart, AReadingWhoseFullReadDoesNotLineUpGoesOnToTheEnd)
{
    CoordinatorHarness h;
    h.loadAccessibilityJson(longPage(400, 6));
    h.addWindow(400, ScreenRect(0, 0, 1000, 1600), "org.example.Browser", QStringLiteral("Browser"));
    h.start();
    AppCoordinator& c = h.coordinator();
    // The second paragraph does not answer the quick read, only the full one.
    h.accessibility.fail("app400/0/0/1", "*", AXError::CannotComplete, 3);
    c.activate(ScreenPoint { 20, 25 }, true);
    h.settle();
    c.openSpeechGate();
    speakToTheEnd(h);
    EXPECT_EQ(h.readingLog("progressive: "), Lines { "progressive: appended 1 blocks after 4 quick ones" });
    EXPECT_TRUE(anyStartsWith(
        h.logger.messages("ax"), "progressive: full read didn't line up; going on after the last block read"));
    // The quick read skipped the second paragraph and kept the next three: the reading goes on
    // after the last of them to the sixth, and the one skipped is not read out of place.
    EXPECT_TRUE(anyStartsWith(h.renderedTexts(), "Line 5"));
    EXPECT_FALSE(anyStartsWith(h.renderedTexts(), "Line 1"));
    EXPECT_EQ(c.state().statusText(), "Finished available document");
}

// The words of a text, white space collapsed.
Lines wordsOf(const std::string& text)
{
    Lines words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A page of a browser's PDF viewer: its text layer holds a leaf per line, each line's box 23 points
// high and 21 points below the last, 33 below it where a paragraph begins (a word broken by a
// hyphen at the end of a line); a 10-point character grid from each line's left edge.
std::string textLayer(int pid, const std::vector<std::vector<std::string>>& paragraphs)
{
    auto lines = nlohmann::json::array();
    double top = 100;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        for (std::size_t l = 0; l < paragraphs[p].size(); ++l) {
            top += lines.empty() ? 0 : (l == 0 ? 33 : 21);
            const auto& text = paragraphs[p][l];
            lines.push_back(
                { { "id", "line" + std::to_string(p) + "." + std::to_string(l) }, { "role", "AXStaticText" },
                    { "value", text }, { "frame", { 100, top, 10 * static_cast<double>(text.size()), 23 } },
                    { "text", { { "grid", { { "charWidth", 10 }, { "lineHeight", 23 } } } } } });
        }
    }
    const nlohmann::json layer = { { "role", "AXGroup" }, { "frame", { 90, 90, 800, 700 } }, { "children", lines } };
    const nlohmann::json page = { { "role", "AXGroup" }, { "frame", { 80, 80, 820, 720 } }, { "children", { layer } } };
    const nlohmann::json web = { { "role", "AXWebArea" }, { "frame", { 0, 0, 1000, 900 } }, { "children", { page } } };
    const nlohmann::json window = { { "role", "AXWindow" }, { "frame", { 0, 0, 1000, 900 } }, { "children", { web } } };
    return nlohmann::json { { "applications", { { { "pid", pid }, { "children", { window } } } } } }.dump();
}

// Pointed at a word in the first line of a text layer's paragraph, the quick read hands that
// paragraph to speech alone; the full read gives the paragraphs after it, spoken after it in order,
// no word of the page lost or said twice where the two reads meet.
TEST(ReadingStart, APointedParagraphOfATextLayerIsSpokenBeforeTheParagraphsAfterIt)
{
    const std::vector<std::vector<std::string>> paragraphs {
        { "Page one opens the ferry journal. The captain writes in her",
            "journal every night before the last crossing, when the wa-", "terfront lamps fade." },
        { "The first ferry of the morning leaves the pier at six,", "while the gulls circle the mast." },
        { "On stormy days the crossing takes twice as long." },
    };
    const std::string pointed = "captain";
    const double x = 100 + 10 * static_cast<double>(paragraphs[0][0].find(pointed)) + 5;
    for (const bool gated : { false, true }) {
        SCOPED_TRACE(gated);
        CoordinatorHarness h;
        h.loadAccessibilityJson(textLayer(410, paragraphs));
        h.addWindow(410, ScreenRect(0, 0, 1000, 900), "firefox", QStringLiteral("Firefox"));
        h.start();
        AppCoordinator& c = h.coordinator();
        c.activate(ScreenPoint { x, 110 }, gated);
        h.settle();
        if (gated) {
            c.openSpeechGate();
        }
        ASSERT_TRUE(c.session().payload());
        std::vector<std::u16string> first;
        for (const auto& block : c.session().payload()->blocks)
            first.push_back(block.text);
        EXPECT_EQ(first,
            std::vector<std::u16string> { u"captain writes in her journal every night before the last crossing, when "
                                          u"the waterfront lamps fade." });
        EXPECT_EQ(h.readingLog("progressive: "), Lines { "progressive: appended 2 blocks after 1 quick ones" });
        speakToTheEnd(h);
        std::string spoken;
        for (const std::string& text : h.renderedTexts())
            spoken += text + " ";
        EXPECT_EQ(wordsOf(spoken),
            wordsOf("captain writes in her journal every night before the last crossing, when the waterfront lamps "
                    "fade. The first ferry of the morning leaves the pier at six, while the gulls circle the mast. On "
                    "stormy days the crossing takes twice as long."));
    }
}

// Firefox and Chromium as recorded showing a page whose pointed paragraph is followed by a table of
// vessels (the recordings keep its first eleven and its last), then three paragraphs. The quick
// read runs out of time inside the table (the browser is slow to give the cells of its eleventh
// row): it speaks the table as the full read does, column names and all, and the reading goes on
// from where it stopped, past the table, to the page's end.
TEST(ReadingStart, AQuickReadCutInsideATableGoesOnPastTheTableToThePagesEnd)
{
    struct Case
    {
        const char* fixture;
        std::int32_t pid;
        ScreenRect window;
        ScreenPoint point; // on "vessel" in the paragraph before the table
    };
    const Case cases[] = {
        { "firefox-table.json", 620, ScreenRect(41, 50, 1000, 900), { 300, 319 } },
        { "chromium-table.json", 630, ScreenRect(40, 30, 1000, 900), { 303, 356 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        CoordinatorHarness h;
        h.loadAccessibility(c.fixture);
        h.addWindow(c.pid, c.window, "org.example.Browser", QStringLiteral("Browser"));
        h.accessibility.delay("cell42", "attributes", 0.5);
        h.start();
        AppCoordinator& coordinator = h.coordinator();
        coordinator.activate(c.point, true);
        h.settle();
        coordinator.openSpeechGate();
        speakToTheEnd(h);
        const Lines rendered = h.renderedTexts();
        std::string all;
        // Spoken a sentence or so at a time.
        for (const std::string& text : rendered)
            all += text + " ";
        const auto count = [&all](const std::string& part) {
            std::size_t n = 0;
            for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("Table with columns: Vessel, Captain, Berth, Catch."), 1u) << all;
        EXPECT_EQ(count("Vessel. Captain"), 0u) << all;
        EXPECT_EQ(count("Fulmar. Captain: Lena Fisk, Berth: Old dock, Catch: Herring."), 1u) << all;
        EXPECT_EQ(count("Crane. Captain: Lena Fisk"), 1u) << all;
        EXPECT_EQ(count("Boats that land after dark"), 1u) << all;
        ASSERT_FALSE(rendered.empty());
        EXPECT_EQ(rendered.back(),
            "The register is kept for ten years, and the old books stand on the shelf behind the counter.");
        EXPECT_FALSE(anyStartsWith(h.logger.messages("ax"), "progressive: full read didn't line up"));
        // The quick part ended inside the table: the paragraph, the column line and eight of its rows.
        EXPECT_EQ(h.readingLog("progressive: "), Lines { "progressive: appended 7 blocks after 10 quick ones" });
    }
}

// A stop or a new reading gives up the running full read of the document: it stops at the next
// element it visits instead of holding the selection extractor's queue to the document's end, and
// appends nothing.
TEST(ReadingStart, AStopOrANewReadingEndsTheRunningFullRead)
{
    for (const bool newReading : { false, true }) {
        SCOPED_TRACE(newReading ? "a new reading" : "a stop");
        CoordinatorHarness h;
        h.loadAccessibilityJson(longPage(400, 40));
        h.addWindow(400, ScreenRect(0, 0, 1000, 1600), "org.example.Browser", QStringLiteral("Browser"));
        h.workspace.setFrontmost(400);
        h.start();
        AppCoordinator& c = h.coordinator();
        // The selection is read on the selection extractor's queue, where the full read runs later:
        // the full read is held at the last paragraph until the test lets it go on.
        std::atomic<QThread*> selectionThread = nullptr;
        h.accessibility.onRequest("app400", "AXFocusedUIElement", [&] { selectionThread = QThread::currentThread(); });
        std::promise<void> letGo;
        const std::shared_future<void> goOn = letGo.get_future().share();
        std::atomic<bool> held = false;
        std::function<void()> holdFullRead = [&] {
            if (QThread::currentThread() == selectionThread.load()) {
                held = true;
                goOn.wait_for(std::chrono::seconds(10));
            } else {
                h.accessibility.onRequest("app400/0/0/39", "attributes", holdFullRead);
            }
        };
        h.accessibility.onRequest("app400/0/0/39", "attributes", holdFullRead);
        c.activate(ScreenPoint { 20, 25 }, false);
        QElapsedTimer waited;
        waited.start();
        while (!held && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(held) << "the full read never came to the last paragraph";
        if (newReading)
            c.activate(ScreenPoint { 1200, 100 }, false); // beside the window: nothing to read there
        else
            c.stop();
        letGo.set_value();
        h.settle();
        EXPECT_EQ(h.readingLog("progressive: "), Lines {});
    }
}

// LibreOffice Writer lists only the paragraphs on screen (writer-long-document.json: page three of
// five, pointed at "else" in entry forty-one). The reading brings the next page into view only when
// its speech reaches the last two paragraphs it knows, as a person scrolling would, reads on with
// that page's paragraphs, and when stopped puts the view back where the user had it. A stop before
// the speech gets there scrolls nothing.
TEST(ReadingStart, AWriterDocumentIsScrolledOnlyAsTheSpeechReachesTheBottomOfTheWindow)
{
    const std::string down = "scrollbar9 action AXScrollDownByPage";
    const std::string up = "scrollbar9 action AXScrollUpByPage";
    for (const bool stopEarly : { true, false }) {
        SCOPED_TRACE(stopEarly ? "stopped on the first paragraph" : "stopped past the window");
        CoordinatorHarness h;
        h.loadAccessibility("writer-long-document.json");
        h.addWindow(720, ScreenRect(39, 10, 1002, 925), "libreoffice-writer", QStringLiteral("LibreOffice Writer"));
        h.start();
        AppCoordinator& c = h.coordinator();
        const auto count = [&h](const std::string& call) {
            const auto calls = h.accessibility.calls();
            return std::count(calls.begin(), calls.end(), call);
        };
        const auto soundingBlock = [&c]() -> std::optional<int> {
            const auto index = c.session().currentChunkIndex();
            return index ? std::optional(c.session().chunks()[std::size_t(*index)].blockIndex) : std::nullopt;
        };
        c.activate(ScreenPoint { 504, 588 }, false);
        ASSERT_TRUE(h.advanceUntil([&] { return soundingBlock().has_value(); }, 5, 0.01));
        EXPECT_TRUE(anyStartsWith(h.renderedTexts(), "else wrote about it"));
        // The paragraphs on screen come one block each (entries forty-one to forty-six); nothing
        // has scrolled while the first one speaks.
        ASSERT_TRUE(h.advanceUntil([&] { return !h.readingLog("progressive: ").empty(); }, 2, 0.01));
        // The quick read may stop early (its allowance runs on the moving clock); with the full read
        // after it, the six paragraphs are known.
        int appended = 0;
        int quick = 0;
        ASSERT_EQ(std::sscanf(h.readingLog("progressive: ").front().c_str(),
                      "progressive: appended %d blocks after %d quick ones", &appended, &quick),
            2);
        const int shown = appended + quick;
        EXPECT_EQ(shown, 6);
        h.advance(0.5);
        ASSERT_TRUE(soundingBlock().has_value());
        ASSERT_LT(*soundingBlock(), shown - 2);
        EXPECT_EQ(count(down), 0);
        if (stopEarly) {
            c.stop();
            h.advance(1);
            EXPECT_EQ(count(down), 0);
            EXPECT_EQ(count(up), 0);
            continue;
        }
        ASSERT_TRUE(h.advanceUntil([&] { return count(down) > 0; }, 60, 0.05));
        ASSERT_TRUE(soundingBlock().has_value());
        EXPECT_GE(*soundingBlock(), shown - 2) << "scrolled before the speech reached the window's bottom";
        EXPECT_EQ(count(down), 1) << "more than the next page brought into view at once";
        // The page's paragraphs follow those on screen.
        ASSERT_TRUE(
            h.advanceUntil([&] { return anyStartsWith(h.renderedTexts(), "Entry forty-seven begins"); }, 60, 0.05));
        EXPECT_EQ(count(up), 0) << "the view went back while the reading went on";
        c.stop();
        EXPECT_TRUE(h.advanceUntil([&] { return count(up) == count(down); }, 5, 0.01)) << "the view was not put back";
    }
}

TEST(ReadingStart, TheRestOfAWindowImageIsRecognisedBelowTheFirstBand)
{
    CoordinatorHarness h;
    h.accessibilityPermission.setEnabled(true);
    const TargetWindow window
        = h.addWindow(500, ScreenRect(0, 0, 1000, 1600), "org.example.Viewer", QStringLiteral("Viewer"));
    // A status bar along the bottom edge is no part of the text.
    h.capture.setWindowImage(
        window.windowID, windowImage(1000, 1600, { Shade { ScreenRect(0, 1574, 1000, 26), 239 } }));
    std::vector<std::u16string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(u"Drawn words on line " + Unicode::fromUtf8(std::to_string(i)) + u" here.");
    std::vector<OCRLine> lines = screenLines(texts, 40, 300, 30);
    lines.push_back(screenLine(u"Ready. Line 1, column 1", 40, 1580));
    h.recognizer.setLines(lines);
    h.start();
    AppCoordinator& c = h.coordinator();
    c.activate(ScreenPoint { 60, 308 }, false);
    h.settle();
    ASSERT_TRUE(c.session().payload());
    const ReadingPayload first = *c.session().payload();
    EXPECT_EQ(first.origin, TextOrigin::LocalOCR);
    ASSERT_TRUE(first.blocks.back().bounds);
    const auto captures = h.capture.captureCalls();
    ASSERT_EQ(captures.size(), 1u) << "the rest of the window is cut from the band's image";
    EXPECT_EQ(captures[0].area, ScreenRect(0, 48, 1000, 1552)) << "the larger region, which holds the rest";
    const Lines appended = h.readingLog("ocr: appended ");
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_NE(appended.front(), "ocr: appended 0 more blocks below the first band");

    speakToTheEnd(h);
    EXPECT_EQ(c.state().statusText(), "End of visible text");
    const Lines spoken = h.renderedTexts();
    EXPECT_TRUE(anyStartsWith(spoken, "Drawn words on line 39 here."));
    EXPECT_FALSE(anyStartsWith(spoken, "Ready."));
    for (const std::string& text : spoken)
        EXPECT_EQ(std::count(spoken.begin(), spoken.end(), text), 1) << text << " is read once";
}

// A terminal whose window manager draws the title bar above it: the line just below the first one
// lies within a title bar's height of the window's top, and the rest of the window still starts
// with it.
TEST(ReadingStart, TheRestOfAWindowWithoutATitleBarStartsRightBelowTheFirstBand)
{
    CoordinatorHarness h;
    h.accessibilityPermission.setEnabled(true);
    h.addWindow(500, ScreenRect(0, 0, 1000, 1600), "org.example.Terminal", QStringLiteral("Terminal"));
    std::vector<OCRLine> lines { screenLine(u"Opening line.", 40, 2, 8, 13) };
    for (int i = 0; i < 40; ++i) {
        lines.push_back(
            screenLine(u"Drawn words on line " + Unicode::fromUtf8(std::to_string(i)) + u" of the file here", 40,
                15 + 13 * i, 8, 13));
    }
    h.recognizer.setLines(lines);
    h.start();
    AppCoordinator& c = h.coordinator();
    c.activate(ScreenPoint { 60, 8 }, false);
    h.settle();
    ASSERT_TRUE(c.session().payload());
    EXPECT_EQ(texts(c.session().payload()->blocks), std::vector<std::u16string> { u"Opening line." });
    ASSERT_EQ(h.capture.captureCalls().size(), 1u);
    EXPECT_EQ(h.capture.captureCalls()[0].area, ScreenRect(0, 0, 1000, 1600));

    speakToTheEnd(h);
    const Lines spoken = h.renderedTexts();
    EXPECT_TRUE(anyStartsWith(spoken, "Drawn words on line 0 of the file here")) << ::testing::PrintToString(spoken);
}

} // namespace
