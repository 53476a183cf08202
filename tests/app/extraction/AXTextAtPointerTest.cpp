#include "extraction/AXTextAtPointer.h"

#include "AXExtractorHarness.h"
#include "SelectionPolicy.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

class AXTextAtPointerTest : public ::testing::Test
{
protected:
    void SetUp() override { h.load("reading-text-editor.json"); }

    std::optional<AXCursorResult> extract(std::int32_t pid, ScreenPoint point, bool quick = false)
    {
        return h.onQueue([this, pid, point, quick] {
            auto result = h.extractor.extractAtCursor(pid, point, std::nullopt, quick);
            quickAfter = h.extractor.quickWalk();
            return result;
        });
    }

    AXExtractorHarness h;
    bool quickAfter = true;
};

TEST_F(AXTextAtPointerTest, PointerOverATextViewReadsIt)
{
    const auto result = extract(100, { 185, 110 }, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->strategy, "text-view");
    EXPECT_EQ(result->blocks.front().text, u"world. This is a test.");
    EXPECT_FALSE(quickAfter);
    EXPECT_EQ(h.traces().front(), "cursor: hit chain = AXTextArea < AXScrollArea < AXWindow");
    EXPECT_EQ(h.backend.messagingTimeout("app100"), 0.5);
    EXPECT_EQ(h.backend.messagingTimeout("editor"), 0.5);
    EXPECT_TRUE(h.allRequestsOnQueue());
}

TEST(AXTextAtPointerDeepTest, TextViewDeepInItsWindowIsReadWithoutWalkingUpToIt)
{
    // Each level up is one round trip to the application: only those tested for a password field
    // are walked before the view under the pointer answers.
    AXExtractorHarness h;
    h.loadJson(AXExtractorHarness::nestedTextViewJson(700, 14));
    const auto result = h.onQueue([&h] { return h.extractor.extractAtCursor(700, { 125, 110 }, std::nullopt, false); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->strategy, "text-view");
    EXPECT_EQ(result->blocks.front().text, u"First line of text.");
    long parents = 0;
    for (const auto& call : h.backend.calls()) {
        parents += call.ends_with(" AXParent") ? 1 : 0;
    }
    EXPECT_EQ(parents, AXTextAtPointer::kSecureTested - 1);
}

TEST_F(AXTextAtPointerTest, TextAreaAmongTheChildrenOfTheHitElement)
{
    // The pointer is over a group whose text area reports no frame of its own.
    const auto result = extract(100, { 685, 310 });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->strategy, "text-view");
    EXPECT_EQ(result->blocks.front().text, u"go here.");
}

TEST_F(AXTextAtPointerTest, PasswordFieldIsRefusedBeforeAnythingIsRead)
{
    h.logger.clear();
    try {
        extract(100, { 650, 110 });
        FAIL() << "no secureField error";
    } catch (const ReadingError& error) {
        EXPECT_EQ(error.kind(), ReadingError::Kind::SecureField);
    }
    EXPECT_FALSE(h.extractor.quickWalk());
    EXPECT_EQ(h.count("password parameterizedAttributeNames"), 0);
    EXPECT_EQ(h.count("password AXValue"), 0);
}

TEST_F(AXTextAtPointerTest, SecureFieldUpToThreeLevelsUp)
{
    struct Case
    {
        const char* name;
        int depth; // levels between the hit element and the secure field
        bool refused;
    };
    const Case cases[] = { { "the parent", 1, true }, { "the grandparent", 2, true },
        { "the fourth element of the chain", 3, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string inner = R"({"id": "leaf", "role": "AXStaticText", "value": "x", "frame": [0, 0, 10, 10]})";
        for (int i = 1; i < c.depth; ++i) {
            inner = R"({"role": "AXGroup", "children": [)" + inner + "]}";
        }
        AXExtractorHarness fresh;
        fresh.loadJson(R"({"applications": [{"pid": 700, "children": [
            {"role": "AXWindow", "frame": [0, 0, 100, 100], "children": [
                {"role": "AXGroup", "subrole": "AXSecureTextField", "children": [)"
            + inner + "]}]}]}]}");
        bool thrown = false;
        try {
            fresh.onQueue([&fresh] { return fresh.extractor.extractAtCursor(700, { 5, 5 }, std::nullopt, false); });
        } catch (const ReadingError& error) {
            thrown = error.kind() == ReadingError::Kind::SecureField;
        }
        EXPECT_EQ(thrown, c.refused);
    }
}

TEST_F(AXTextAtPointerTest, NothingAtThePointer)
{
    EXPECT_FALSE(extract(100, { 5000, 5000 }).has_value());
    EXPECT_TRUE(h.traced("hit-test AXError -25212"));
    EXPECT_TRUE(h.traced("cursor: hit-test failed"));
    EXPECT_TRUE(h.waits.empty()); // no retry for an empty spot
}

TEST_F(AXTextAtPointerTest, ApplicationThatStopsAnsweringGivesNoText)
{
    // Every request to the application times out after its 0.5 s: one retry, then no text.
    h.backend.delay("app100", "*", 10);
    EXPECT_FALSE(extract(100, { 185, 110 }).has_value());
    EXPECT_TRUE(h.traced("hit-test AXError -25204"));
    EXPECT_TRUE(h.traced("cursor: hit-test failed"));
    EXPECT_EQ(h.waits, (std::vector<double> { 0.06 }));
    EXPECT_DOUBLE_EQ(h.clock.now(), 1.0);

    // Selections in that application are left to the pointer.
    const auto seen = h.onQueue([this] { return h.extractor.observeSelection(100, ScreenPoint { 185, 110 }); });
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::useCursor());
    EXPECT_DOUBLE_EQ(h.clock.now(), 1.5);
}

TEST_F(AXTextAtPointerTest, ElementThatStopsAnsweringCostsOneTimeOutPerRequest)
{
    h.backend.delay("editor", "*", 10);
    EXPECT_FALSE(extract(100, { 185, 110 }).has_value());
    EXPECT_TRUE(h.traced("cursor: no content root"));
    long editorRequests = 0;
    for (const auto& call : h.backend.calls()) {
        editorRequests += call.rfind("editor ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(editorRequests, 0);
    EXPECT_DOUBLE_EQ(h.clock.now(), 0.5 * static_cast<double>(editorRequests));
}

TEST_F(AXTextAtPointerTest, ChromiumApplicationsAreSwitchedOnceWithTheirFolder)
{
    h.existingFiles = { "/opt/app/Electron Framework.framework" };
    h.onQueue([this] { return h.extractor.extractAtCursor(100, { 185, 110 }, "/opt/app", false); });
    h.onQueue([this] { return h.extractor.extractAtCursor(100, { 185, 110 }, "/opt/app", false); });
    EXPECT_EQ(h.count("app100 set AXManualAccessibility"), 1);
    EXPECT_EQ(h.waits, (std::vector<double> { 0.3 }));
}

// A spreadsheet's cell whose text tells the character at the pointer, as LibreOffice Calc's do
// once their characters are found from their boxes: the cell is no text view of its own, and the
// reading goes on from the pointed word through the rest of its row and the rows below. A sheet
// shows a dozen cells a row, mostly empty: the quick read for the first sound stops at the end of
// the pointed row, asking nothing of the rows below, and the full read goes on to the last row shown.
TEST(AXTextAtPointerSheetTest, APointedCellReadsOnThroughTheSheet)
{
    AXExtractorHarness h;
    constexpr int kColumns = 12;
    constexpr int kRows = 30;
    const auto cell = [](const std::string& text, int column, int row) {
        const int x = 100 * column;
        const int y = 100 + 20 * row;
        std::string out = R"({"id": "r)" + std::to_string(row) + "c" + std::to_string(column)
            + R"(", "role": "AXCell", "frame": [)" + std::to_string(x) + ", " + std::to_string(y)
            + R"(, 100, 20], "children": [)";
        if (!text.empty()) {
            out += R"({"role": "AXStaticText", "value": ")" + text + R"(", "frame": [)" + std::to_string(x + 2) + ", "
                + std::to_string(y + 2) + ", " + std::to_string(10 * text.size())
                + R"(, 16], "text": {"grid": {"charWidth": 10, "lineHeight": 16}}})";
        }
        return out + "]}";
    };
    const std::vector<std::vector<std::string>> words { { "grape", "24" }, { "hazel nut", "27", "", "fresh" },
        { "iris", "30" } };
    std::string rows;
    for (int r = 0; r < kRows; ++r) {
        std::string cells;
        for (int c = 0; c < kColumns; ++c) {
            const auto text = r < 3 ? (c < static_cast<int>(words[r].size()) ? words[r][c] : "")
                                    : (c == 0 ? "later " + std::to_string(r) : "");
            cells += std::string(c == 0 ? "" : ", ") + cell(text, c, r);
        }
        rows += std::string(r == 0 ? "" : ", ") + R"({"id": "r)" + std::to_string(r)
            + R"(", "role": "AXRow", "frame": [0, )" + std::to_string(100 + 20 * r)
            + R"(, 1200, 20], "children": [)" + cells + "]}";
    }
    h.loadJson(R"({"applications": [{"pid": 930, "children": [{"role": "AXWindow", "frame": [0, 0, 1300, 800],
        "children": [{"role": "AXTable", "frame": [0, 100, 1200, 600],
            "attributes": {"AXRowCount": 1048576, "AXColumnCount": 1024}, "children": [)"
        + rows + "]}]}]}]}");
    for (const bool quick : { true, false }) {
        SCOPED_TRACE(quick ? "quick" : "full");
        h.backend.clearCalls();
        // Over "nut", the second word of the second row's first cell.
        const auto result = h.onQueue([&h, quick] {
            return h.extractor.extractAtCursor(930, { 65, 130 }, std::nullopt, quick);
        });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.logger.messages("ax"));
        EXPECT_EQ(result->strategy, "leaf-walk");
        EXPECT_EQ(result->precision, AnchorPrecision::Word);
        ASSERT_FALSE(result->blocks.empty());
        EXPECT_EQ(result->blocks[0].text, u"nut, 27, fresh");
        const auto calls = h.backend.calls();
        const bool belowAsked = std::any_of(
            calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("r2"); });
        if (quick) {
            EXPECT_EQ(result->blocks.size(), 1U);
            EXPECT_TRUE(result->walkCut);
            EXPECT_FALSE(belowAsked) << ::testing::PrintToString(calls);
        } else {
            ASSERT_GE(result->blocks.size(), 2U);
            EXPECT_EQ(result->blocks[1].text, u"iris, 30");
            EXPECT_EQ(result->blocks.back().text, u"later 29");
        }
    }
    EXPECT_FALSE(h.traced("text-view: ok, 1 blocks, precision word"));
}

TEST(AXTextAtPointerWebTest, WebPageIsReadThroughItsLeaves)
{
    AXExtractorHarness h;
    h.load("reading-browser.json");
    bool quickAfter = true;
    const auto result = h.onQueue([&h, &quickAfter] {
        auto read = h.extractor.extractAtCursor(200, { 100, 150 }, std::nullopt, true);
        quickAfter = h.extractor.quickWalk();
        return read;
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(quickAfter);
    EXPECT_EQ(result->strategy, "leaf-walk");
    ASSERT_FALSE(result->blocks.empty());
    EXPECT_EQ(result->blocks.front().text.rfind(u"First paragraph of the article.", 0), 0U);
    // The main landmark is the content root; the walk's result is reported with its precision.
    EXPECT_TRUE(h.traced("cursor: leaf walk under AXGroup/AXLandmarkMain"));
    EXPECT_TRUE(h.traced("cursor: leaf walk ok, " + std::to_string(result->blocks.size()) + " blocks, precision "
        + std::string(toString(result->precision))));
    EXPECT_TRUE(h.allRequestsOnQueue());
}

TEST(AXTextAtPointerWebTest, NativeWindowWithoutContentRoot)
{
    AXExtractorHarness h;
    h.load("reading-browser.json");
    // The back button lies in the toolbar: no web area, landmark or scroll area around it.
    EXPECT_FALSE(h.onQueue([&h] {
                      return h.extractor.extractAtCursor(200, { 10, 20 }, std::nullopt, false);
                  }).has_value());
    EXPECT_TRUE(h.traced("cursor: no content root"));
}

// A browser that has just drawn a new page but not yet built its objects: the pointer meets the
// last page's document, emptied of its objects but still holding that page's text, listed over the
// new page's document (hit tests meet the last listed first). `builtAfter` counts the times the
// last page's document is asked for its children before the browser drops it (0: never).
void loadPageChange(AXExtractorHarness& h, int builtAfter)
{
    h.loadJson(R"({"applications": [{"pid": 300, "children": [
        {"role": "AXWindow", "frame": [0, 0, 1000, 800], "children": [
          {"id": "view", "role": "AXScrollArea", "frame": [0, 50, 1000, 750], "children": [
            {"id": "newPage", "role": "AXWebArea", "frame": [0, 50, 1000, 750], "children": [
              {"id": "newText", "role": "AXStaticText", "value": "Boats come in with the tide.",
               "frame": [40, 100, 560, 20]}]},
            {"id": "lastPage", "role": "AXWebArea", "frame": [0, 50, 1000, 750],
             "value": "The last page's text.", "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]}]}]})");
    if (builtAfter == 0) {
        return;
    }
    auto asked = std::make_shared<int>(0);
    auto dropWhenBuilt = std::make_shared<std::function<void()>>();
    *dropWhenBuilt = [&h, asked, builtAfter, dropWhenBuilt] {
        if (++*asked == builtAfter) {
            h.backend.detach("lastPage");
        } else {
            h.backend.onRequest("lastPage", "AXChildren", *dropWhenBuilt);
        }
    };
    h.backend.onRequest("lastPage", "AXChildren", *dropWhenBuilt);
}

// The page's document is asked again, a tenth of a second apart, until the new page's objects are
// there, and the new page is read; never the last page's text; for two seconds at most, after which
// nothing is read through accessibility (the window's image shows the new page).
TEST(AXTextAtPointerWebTest, APageWhoseObjectsAreNotBuiltYetIsReadOnceTheyAre)
{
    struct Case
    {
        const char* what;
        int builtAfter;
        std::size_t waits;
        std::optional<std::u16string> start;
    };
    const Case cases[] = {
        { "built at the first look again", 1, 1, u"Boats come in with the tide." },
        { "built a moment later", 4, 4, u"Boats come in with the tide." },
        { "built just in time", AXTextAtPointer::kDocumentPolls, AXTextAtPointer::kDocumentPolls,
            u"Boats come in with the tide." },
        { "never built", 0, AXTextAtPointer::kDocumentPolls, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AXExtractorHarness h;
        loadPageChange(h, c.builtAfter);
        const auto result
            = h.onQueue([&h] { return h.extractor.extractAtCursor(300, { 100, 110 }, std::nullopt, false); });
        EXPECT_EQ(h.waits, std::vector<double>(c.waits, AXTextAtPointer::kDocumentPoll));
        ASSERT_EQ(result.has_value(), c.start.has_value()) << ::testing::PrintToString(h.traces());
        if (result) {
            ASSERT_FALSE(result->blocks.empty());
            EXPECT_EQ(result->blocks.front().text.substr(0, c.start->size()), *c.start);
            for (const auto& block : result->blocks) {
                EXPECT_EQ(block.text.find(u"last page"), std::u16string::npos);
            }
        } else {
            EXPECT_TRUE(h.traced("cursor: the page's document stayed without objects"));
        }
    }
}

// The reading given up while the page is built (the key let go) ends the wait at once.
TEST(AXTextAtPointerWebTest, GivingUpEndsTheWaitForAPagesObjects)
{
    AXExtractorHarness h;
    loadPageChange(h, 0);
    const CancellationFlag cancelled;
    h.backend.onRequest("lastPage", "AXChildren", [&cancelled] { cancelled.cancel(); });
    EXPECT_THROW(h.onQueue([&h, cancelled] {
        return h.extractor.extractAtCursor(300, { 100, 110 }, std::nullopt, false, cancelled);
    }),
        TaskCancelled);
    EXPECT_TRUE(h.waits.empty());
}

// A page whose objects are there is read without a wait, and the pointer beside its text (where
// the hit is the document itself) waits for nothing either.
TEST(AXTextAtPointerWebTest, ABuiltPageIsReadWithoutWaiting)
{
    AXExtractorHarness h;
    loadPageChange(h, 0);
    h.backend.detach("lastPage");
    const auto result
        = h.onQueue([&h] { return h.extractor.extractAtCursor(300, { 100, 110 }, std::nullopt, false); });
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
    EXPECT_EQ(result->blocks.front().text, u"Boats come in with the tide.");
    h.onQueue([&h] { return h.extractor.extractAtCursor(300, { 800, 400 }, std::nullopt, false); });
    EXPECT_TRUE(h.traced("cursor: hit chain = AXWebArea < AXScrollArea < AXWindow"));
    EXPECT_TRUE(h.waits.empty());
}

// The text at a point of a recorded tree, read in full; the trace when there is none.
std::optional<AXCursorResult> readRecorded(const char* fixture, std::int32_t pid, ScreenPoint point)
{
    AXExtractorHarness h;
    h.load(fixture);
    auto result = h.onQueue([&h, pid, point] { return h.extractor.extractAtCursor(pid, point, std::nullopt, false); });
    EXPECT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
    return result;
}

// Pages recorded from real browsers (tests/platform/realapps/AXFixtureDump.cpp): the element under
// the pointer is a text run that offers the character-at-point query, as do its paragraph, the
// heading and the document. None of them is a text view: the walk reads on from the pointed word
// through the rest of the page, and tables by rows.
TEST(AXTextAtPointerRecordedTest, WebPagesReadOnThroughThePage)
{
    struct Case
    {
        const char* fixture;
        std::int32_t pid;
        const char* what;
        ScreenPoint point;
        const char* strategy;
        std::u16string_view start; // the first block begins so
    };
    const Case cases[] = {
        { "firefox-page.json", 600, "heading", { 100, 150 }, "leaf-walk", u"Harbour Days" },
        { "firefox-page.json", 600, "paragraph", { 300, 206 }, "leaf-walk", u"the fishing boats come back" },
        { "firefox-page.json", 600, "link", { 200, 228 }, "leaf-walk", u"stone quay and watch the nets" },
        { "firefox-page.json", 600, "list item", { 200, 350 }, "leaf-walk", u"lesson on tying knots" },
        { "firefox-page.json", 600, "table cell", { 150, 470 }, "table", u"Kestrel" },
        { "chromium-page.json", 610, "heading", { 100, 190 }, "leaf-walk", u"Harbour Days" },
        { "chromium-page.json", 610, "paragraph", { 300, 243 }, "leaf-walk", u"when the fishing boats" },
        { "chromium-page.json", 610, "link", { 200, 265 }, "leaf-walk", u"stone quay and watch the nets" },
        { "chromium-page.json", 610, "list item", { 200, 388 }, "leaf-walk", u"lesson on tying knots" },
        { "chromium-page.json", 610, "table cell", { 150, 505 }, "table", u"Kestrel" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ", " + c.what);
        const auto result = readRecorded(c.fixture, c.pid, c.point);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->strategy, c.strategy);
        ASSERT_FALSE(result->blocks.empty());
        EXPECT_EQ(result->blocks.front().text.substr(0, c.start.size()), c.start);
        EXPECT_EQ(
            result->blocks.back().text, u"The last ferry leaves at nine, and the harbour lights stay on all night.");
        // Each text once, and list items apart from what comes before them.
        std::u16string all;
        for (const auto& block : result->blocks) {
            all += block.text + u"\n";
        }
        const auto count = [&all](std::u16string_view part) {
            std::size_t n = 0;
            for (auto at = all.find(part); at != std::u16string::npos; at = all.find(part, at + 1)) {
                ++n;
            }
            return n;
        };
        EXPECT_EQ(count(u"Evenings are quiet."), 1U);
        EXPECT_EQ(count(u"Puffin"), 1U);
        EXPECT_EQ(count(u".\u2022"), 0U);
    }
}

// xfce4-terminal (VTE) running less on a file shorter than its window, as recorded: its text holds
// the rows of "~" below the file and less's prompt. The pointed word is read on to the file's last
// line and no further; on the filler rows, or the empty rows below less's first screen, there is
// nothing to read, in the quick read and the full one alike, and nothing else reads the terminal's
// text from its start instead.
TEST(AXTextAtPointerRecordedTest, ATerminalRunningAPagerIsReadToTheEndOfItsFile)
{
    for (const bool quick : { true, false }) {
        SCOPED_TRACE(quick ? "quick" : "full");
        AXExtractorHarness h;
        h.load("xfce4-terminal-less.json");
        const auto read = h.onQueue([&h, quick] {
            return h.extractor.extractAtCursor(640, ScreenPoint { 420, 377 }, std::nullopt, quick);
        });
        ASSERT_TRUE(read.has_value()) << ::testing::PrintToString(h.traces());
        EXPECT_EQ(read->strategy, "text-view");
        EXPECT_TRUE(read->isTerminal);
        ASSERT_FALSE(read->blocks.empty());
        EXPECT_TRUE(read->blocks.front().text.starts_with(u"Mending starts at eight."))
            << Unicode::toUtf8(read->blocks.front().text);
        EXPECT_EQ(read->blocks.back().text, u"The ferry to the island runs until the end of October.");

        // On a row of "~"; on an empty row below the prompt of less's first screen, where the
        // terminal names no character.
        const struct
        {
            const char* fixture;
            std::int32_t pid;
            ScreenPoint point;
        } empties[] = {
            { "xfce4-terminal-filler.json", 641, { 396, 548 } },
            { "xfce4-terminal-first-screen.json", 642, { 100, 370 } },
        };
        for (const auto& empty : empties) {
            SCOPED_TRACE(empty.fixture);
            AXExtractorHarness filler;
            filler.load(empty.fixture);
            std::optional<ReadingError::Kind> error;
            try {
                filler.onQueue([&filler, empty, quick] {
                    return filler.extractor.extractAtCursor(empty.pid, empty.point, std::nullopt, quick);
                });
            } catch (const ReadingError& thrown) {
                error = thrown.kind();
            }
            EXPECT_EQ(error, ReadingError::Kind::NoReadableTextNearCursor) << ::testing::PrintToString(filler.traces());
        }
    }
}

// LibreOffice Writer's document and Evince's PDF as recorded: each paragraph, and each page, is
// a text object of its own inside the document, read as a leaf of the walk from the pointed word
// to the end of the document, never as a text view that stops at its own end.
TEST(AXTextAtPointerRecordedTest, DocumentsReadOnThroughTheirParagraphsAndPages)
{
    struct Case
    {
        const char* fixture;
        std::int32_t pid;
        const char* what;
        ScreenPoint point;
        std::u16string_view start; // the first block begins so
        std::u16string_view end; // the last block ends so
    };
    const Case cases[] = {
        { "writer-document.json", 700, "mid-paragraph word", { 548, 256 }, u"fishing boats come back",
            u"stay on all night." },
        { "writer-document.json", 700, "last paragraph", { 301, 439 }, u"ferry leaves at nine", u"stay on all night." },
        { "evince-document.json", 710, "page one", { 417, 120 }, u"spiral stairs and lights", u"first frost." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ", " + c.what);
        const auto result = readRecorded(c.fixture, c.pid, c.point);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->strategy, "leaf-walk");
        EXPECT_EQ(result->precision, AnchorPrecision::Word);
        ASSERT_FALSE(result->blocks.empty());
        EXPECT_EQ(result->blocks.front().text.substr(0, c.start.size()), c.start);
        const auto& last = result->blocks.back().text;
        ASSERT_GE(last.size(), c.end.size());
        EXPECT_EQ(last.substr(last.size() - c.end.size()), c.end);
    }
}

// Documents as recorded whose paragraphs are leaves of several lines each, a little further apart
// than the lines inside them: a web page in Firefox (tests/fixtures/realapps/paragraphs.html) and a
// document in LibreOffice Writer (paragraphs.fodt, six pages, the paragraph that a page break cuts
// in two leaves), read from a word of the first paragraph. Each paragraph and each heading is a
// block of its own.
TEST(AXTextAtPointerRecordedTest, EachParagraphIsABlockOfItsOwn)
{
    const std::u16string_view second = u"When the tide comes in, the water covers the steps below the north quay. This "
                                       u"section's own sentence: the blue lantern number 101 hangs by the door and "
                                       u"burns until dawn, so that the night crews can find their way home.";
    const std::u16string_view third = u"Visitors ask where the path goes, and the answer is always the same: along the "
                                      u"water and back again. Ada keeps a logbook of every storm, and page 40 of it "
                                      u"tells of a wave that reached the north quay roof.";
    struct Case
    {
        const char* fixture;
        std::int32_t pid;
        ScreenPoint point;
        std::vector<std::u16string_view> blocks; // the blocks after the first, as far as given
        std::size_t count; // how many blocks there are
    };
    const Case cases[] = {
        { "firefox-paragraphs.json", 650, { 250, 290 }, { second, third, u"Section 2: the old boathouse" }, 39 },
        { "writer-paragraphs.json", 720, { 390, 255 }, { second, third, u"Section 2: the old boathouse" }, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto result = readRecorded(c.fixture, c.pid, c.point);
        ASSERT_TRUE(result.has_value());
        std::vector<std::u16string> texts;
        for (const auto& block : result->blocks) {
            texts.push_back(block.text);
        }
        ASSERT_EQ(texts.size(), c.count) << ::testing::PrintToString(texts);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(texts[i + 1], c.blocks[i]);
        }
    }
}

// Text views as recorded that name no character at a point: FeatherPad's (Qt 5) answers at once
// that it knows none; gnome-text-editor's (GTK 4.8, before the back end found its characters from
// their boxes) answers after the messaging time-out. Neither lies under a content root. Each is
// asked once per lookup and read as one leaf from its start, the pointed word left to be found on
// the view's image; nothing else of the window (FeatherPad's status bar) is read.
TEST(AXTextAtPointerRecordedTest, TextViewWithoutPositionsIsReadAsOneLeaf)
{
    struct Case
    {
        const char* fixture;
        std::int32_t pid;
        ScreenPoint point;
        const char* view;
        std::u16string_view lastWords; // the last paragraph's words from the pointed one on
    };
    const Case cases[] = {
        { "featherpad-editor.json", 640, { 250, 226 }, "textarea1", u"lighthouse keeper tells stories" },
        { "gnome-text-editor.json", 630, { 300, 250 }, "textarea1", u"lighthouse keeper tells stories" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        AXExtractorHarness h;
        h.load(c.fixture);
        const auto result
            = h.onQueue([&h, &c] { return h.extractor.extractAtCursor(c.pid, c.point, std::nullopt, false); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        EXPECT_EQ(h.count(std::string(c.view) + " AXRangeForPosition"), 1);
        EXPECT_LE(h.clock.now(), 0.6);
        EXPECT_EQ(result->strategy, "leaf-walk");
        EXPECT_EQ(result->precision, AnchorPrecision::Line);
        EXPECT_EQ(result->confidence, ConfidenceCategory::Medium);
        ASSERT_EQ(result->blocks.size(), 4U);
        EXPECT_EQ(result->blocks.front().text.substr(0, 17), u"The harbour opens");
        EXPECT_EQ(
            result->blocks.back().text, u"The last ferry leaves at nine, and the harbour lights stay on all night.");

        // The hint carries the view's text and frame; a word found on its image starts the reading.
        ASSERT_TRUE(result->refinement.has_value());
        const auto& hint = *result->refinement;
        EXPECT_EQ(hint.leafFrame.horizontalDistance(c.point), 0);
        const auto at = hint.leafText.find(c.lastWords);
        ASSERT_NE(at, std::u16string::npos);
        const auto refined = test::awaitTask(hint.blocksFromLeafOffset(static_cast<std::int64_t>(at)));
        ASSERT_TRUE(refined.value.has_value());
        ASSERT_EQ(refined.value->size(), 2U);
        EXPECT_EQ(refined.value->front().text.substr(0, c.lastWords.size()), c.lastWords);
    }
}

// Evince after a scroll, as recorded: asked for the character at a point, it names the one that
// stood there before the scroll (drawn far above the pointer), while its boxes are right. That
// answer is not trusted: the pointed text is the one drawn under the pointer, read from its start
// with a hint for finding the word on screen, never from the character Evince named.
TEST(AXTextAtPointerRecordedTest, CharacterNamedFromBeforeAScrollIsNotTrusted)
{
    AXExtractorHarness h;
    h.load("evince-scrolled.json");
    const ScreenPoint point { 300, 136 };
    const auto result = h.onQueue([&h, point] { return h.extractor.extractAtCursor(730, point, std::nullopt, false); });
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
    EXPECT_EQ(result->strategy, "leaf-walk");
    ASSERT_FALSE(result->blocks.empty());
    EXPECT_EQ(result->blocks.front().text.substr(0, 15), u"Tide one begins");
    EXPECT_NE(result->precision, AnchorPrecision::Word);
    EXPECT_NE(result->confidence, ConfidenceCategory::High);
    ASSERT_TRUE(result->refinement.has_value());
    EXPECT_TRUE(result->refinement->leafFrame.contains(point));
    EXPECT_TRUE(h.traced("cursor: the character named at the pointer is drawn elsewhere"))
        << ::testing::PrintToString(h.traces());
}

// Writer's document lists only the paragraphs on screen. A full read goes on past the window's
// bottom: it scrolls the document a page at a time with its scroll bar, reads each paragraph that
// comes into view once, to the end of the document, and scrolls back to where the view was. A quick
// read scrolls nothing and says that the document goes on below the window.
TEST(AXTextAtPointerRecordedTest, LongWriterDocumentIsReadPastTheWindow)
{
    const ScreenPoint point { 504, 588 }; // on "else" in entry forty-one
    {
        SCOPED_TRACE("full read");
        AXExtractorHarness h;
        h.load("writer-long-document.json");
        const auto result
            = h.onQueue([&h, point] { return h.extractor.extractAtCursor(720, point, std::nullopt, false); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        ASSERT_FALSE(result->blocks.empty());
        EXPECT_EQ(result->blocks.front().text.substr(0, 22), u"else wrote about it un");
        std::u16string all;
        for (const auto& block : result->blocks) {
            all += block.text + u"\n";
        }
        for (const std::u16string_view entry : { u"Entry forty-two begins", u"Entry forty-six begins",
                 u"Entry forty-seven begins", u"Entry sixty begins", u"Entry seventy-six begins" }) {
            SCOPED_TRACE(Unicode::toUtf8(entry));
            EXPECT_NE(all.find(entry), std::u16string::npos);
            EXPECT_EQ(all.find(entry), all.rfind(entry)) << "read twice";
        }
        EXPECT_EQ(all.find(u"Entry forty begins"), std::u16string::npos);
        EXPECT_TRUE(all.ends_with(u"until the end of entry seventy-six.\n")) << Unicode::toUtf8(all);
        EXPECT_FALSE(result->continuesBelowView);
        const auto downs = h.count("scrollbar9 action AXScrollDownByPage");
        EXPECT_GE(downs, 4) << ::testing::PrintToString(h.traces());
        EXPECT_EQ(h.count("scrollbar9 action AXScrollUpByPage"), downs);
        const auto shown = h.onQueue([&h] { return AX::children(h.backend.element("webarea1")); });
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), h.backend.element("group7")) << "the view was not put back";
    }
    {
        SCOPED_TRACE("quick read");
        AXExtractorHarness h;
        h.load("writer-long-document.json");
        const auto result
            = h.onQueue([&h, point] { return h.extractor.extractAtCursor(720, point, std::nullopt, true); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        EXPECT_TRUE(result->continuesBelowView || result->walkCut);
        EXPECT_EQ(h.count("scrollbar9 action AXScrollDownByPage"), 0);
    }
}

// Firefox's PDF viewer lists a page's text only once the page is drawn, and draws it only once it
// is shown: its later pages stand empty. A full read brings each next page into view, reads it once
// drawn, and puts the first page back where it stood; the lines of a page join into paragraphs,
// a word broken by a hyphen at a line end whole. A quick read shows nothing and says that the
// document goes on.
TEST(AXTextAtPointerPagesTest, PagesDrawnOnlyOnceShownAreBroughtIntoViewAndTheViewPutBack)
{
    const ScreenPoint point { 226, 226 }; // on the first line of page one
    {
        SCOPED_TRACE("full read");
        AXExtractorHarness h;
        h.load("pdfjs-pages.json");
        const auto result
            = h.onQueue([&h, point] { return h.extractor.extractAtCursor(730, point, std::nullopt, false); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        std::vector<std::u16string> texts;
        for (const auto& block : result->blocks) {
            texts.push_back(block.text);
        }
        EXPECT_EQ(texts,
            (std::vector<std::u16string> { u"Page one opens the ferry journal. The captain writes in her journal every "
                                           u"night before the last crossing, when the waterfront lamps fade.",
                u"Page two tells of the winter crossings. Ice forms on the rails while the engine turns slowly.",
                u"Page three closes the journal: the harbour lights stayed on all night." }));
        EXPECT_FALSE(result->continuesBelowView);
        EXPECT_EQ(h.count("page2 action AXScrollToVisible"), 1);
        EXPECT_EQ(h.count("page3 action AXScrollToVisible"), 1);
        EXPECT_EQ(h.count("page1 scrollToPoint 155,158"), 1) << "the view was not put back";
    }
    {
        SCOPED_TRACE("quick read");
        AXExtractorHarness h;
        h.load("pdfjs-pages.json");
        const auto result
            = h.onQueue([&h, point] { return h.extractor.extractAtCursor(730, point, std::nullopt, true); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        EXPECT_TRUE(result->continuesBelowView);
        EXPECT_EQ(h.count("page2 action AXScrollToVisible"), 0);
    }
}

// Evince, as recorded with a PDF of five pages: each page is one text of lines, and its paragraphs
// are told only by where its lines lie (Evince's line boxes are taller than the distance between
// lines, so the gap above a paragraph shows only as a wider step). Reading from a word of the second
// paragraph of page one gives one block per paragraph, from the pointed word to the last page.
TEST(AXTextAtPointerRecordedTest, EachParagraphOfAPDFPageIsABlockOfItsOwn)
{
    AXExtractorHarness h;
    h.load("evince-pages.json");
    const ScreenPoint point { 370, 197 }; // on "plain" in tide two
    for (const bool quick : { false, true }) {
        SCOPED_TRACE(quick ? "quick read" : "full read");
        const auto result
            = h.onQueue([&h, point, quick] { return h.extractor.extractAtCursor(760, point, std::nullopt, quick); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        ASSERT_GE(result->blocks.size(), 2u);
        EXPECT_EQ(result->blocks[0].text, u"plain words. Nobody else wrote about it until the end of tide two.");
        EXPECT_EQ(result->blocks[1].text,
            u"Tide three begins here. The rope along the sea wall was mended twice, and the log for tide three "
            u"says so in plain words. Nobody else wrote about it until the end of tide three.");
        if (quick) {
            continue;
        }
        const char16_t* const tides[] = { u"three", u"four", u"five", u"six", u"seven", u"eight", u"nine", u"ten",
            u"eleven", u"twelve", u"thirteen", u"fourteen", u"fifteen" };
        ASSERT_EQ(result->blocks.size(), std::size(tides) + 1);
        for (std::size_t i = 0; i < std::size(tides); ++i) {
            const auto& text = result->blocks[i + 1].text;
            SCOPED_TRACE(Unicode::toUtf8(text));
            EXPECT_TRUE(text.starts_with(u"Tide " + std::u16string(tides[i]) + u" begins here."));
            EXPECT_TRUE(text.ends_with(u"until the end of tide " + std::u16string(tides[i]) + u"."));
        }
    }
}

// Evince, as recorded with an A4 PDF of six pages scrolled to its second, whose every paragraph
// says "the harbour lights stay on all night": pointed at those words in the fifth paragraph of the
// page, reading starts there, not at the same words of a paragraph above. A quick read splits only
// the first lines from the pointed one (a request each) and leaves the rest of the page to the full
// read, which gives one block per paragraph to the last page.
TEST(AXTextAtPointerRecordedTest, RepeatedPhraseOnAScrolledPDFPageStartsInThePointedParagraph)
{
    const ScreenPoint point { 140, 394 }; // on "harbour" in paragraph 5 of the south section
    const std::u16string_view start = u"harbour lights stay on all night. The south quarter counted 22 lanterns";
    for (const bool quick : { true, false }) {
        SCOPED_TRACE(quick ? "quick read" : "full read");
        AXExtractorHarness h;
        h.load("evince-repeated.json");
        const auto result
            = h.onQueue([&h, point, quick] { return h.extractor.extractAtCursor(780, point, std::nullopt, quick); });
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(h.traces());
        ASSERT_FALSE(result->blocks.empty());
        EXPECT_LE(rawValue(result->precision), rawValue(AnchorPrecision::Sentence))
            << ::testing::PrintToString(h.traces());
        EXPECT_TRUE(result->blocks.front().text.starts_with(start)) << Unicode::toUtf8(result->blocks.front().text);
        EXPECT_TRUE(result->blocks.front().text.ends_with(u"what happened in paragraph 12."));
        if (quick) {
            EXPECT_TRUE(result->walkCut);
            EXPECT_LE(h.count("statictext2 AXBoundsForRange"), static_cast<long>(AXLeafReading::kQuickLines) + 1)
                << "the lines below the pointed paragraph were asked for";
            continue;
        }
        ASSERT_EQ(result->blocks.size(), 35U);
        EXPECT_TRUE(result->blocks[1].text.starts_with(u"Paragraph 6 of the south section:"));
        EXPECT_EQ(result->blocks[3].text, u"Section East. The east quarter keeps its own record of the year.");
        EXPECT_TRUE(result->blocks.back().text.ends_with(u"Nobody in the forest quarter forgot what happened in "
                                                         u"paragraph 42."));
    }
}

// A full read whose reading is given up while it splits the pages it gathered into lines stops
// there: it asks nothing of the pages after.
TEST(AXTextAtPointerRecordedTest, CancelledFullReadStopsBetweenPages)
{
    const ScreenPoint point { 140, 394 };
    AXExtractorHarness h;
    h.load("evince-repeated.json");
    const CancellationFlag cancelled;
    h.backend.onRequest("statictext3", "AXBoundsForRange", [&cancelled] { cancelled.cancel(); });
    EXPECT_THROW(h.onQueue([&h, point, cancelled] {
        return h.extractor.extractAtCursor(780, point, std::nullopt, false, cancelled);
    }),
        TaskCancelled);
    EXPECT_EQ(h.count("statictext4 AXBoundsForRange"), 0) << "the reading went on";
}

// A full read whose reading was given up stops at the next element it visits instead of holding
// the extractor's queue to the document's end, and a view it scrolled on the way is put back first.
TEST(AXTextAtPointerRecordedTest, CancelledFullReadStopsAndPutsTheViewBack)
{
    const ScreenPoint point { 504, 588 }; // on "else" in entry forty-one
    for (const int page : { 1, 3 }) {
        SCOPED_TRACE("cancelled at page " + std::to_string(page));
        AXExtractorHarness h;
        h.load("writer-long-document.json");
        const CancellationFlag cancelled;
        int downs = 0;
        std::function<void()> cancelAtPage = [&] {
            if (++downs == page) {
                cancelled.cancel();
            } else {
                h.backend.onRequest("scrollbar9", "action AXScrollDownByPage", cancelAtPage);
            }
        };
        h.backend.onRequest("scrollbar9", "action AXScrollDownByPage", cancelAtPage);
        EXPECT_THROW(h.onQueue([&h, point, cancelled] {
            return h.extractor.extractAtCursor(720, point, std::nullopt, false, cancelled);
        }),
            TaskCancelled);
        EXPECT_EQ(h.count("scrollbar9 action AXScrollDownByPage"), page) << "the walk went on";
        EXPECT_EQ(h.count("scrollbar9 action AXScrollUpByPage"), page);
        const auto shown = h.onQueue([&h] { return AX::children(h.backend.element("webarea1")); });
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), h.backend.element("group7")) << "the view was not put back";
        // The extractor holds no flag of a finished extraction.
        EXPECT_FALSE(h.onQueue([&h] { return h.extractor.cancellation().isCancelled(); }));
    }
}

} // namespace
} // namespace sayloft
