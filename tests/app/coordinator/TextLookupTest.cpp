#include "coordinator/TextLookup.h"

#include "TextLookupHarness.h"
#include "coordinator/WindowRecognition.h"

#include <gtest/gtest.h>

#include <memory>

namespace sayloft {
namespace {

using test::cursorResult;
using test::marks;
using test::texts;

constexpr std::int32_t kEditorPid = 42;
const std::string kEditor = "com.example.Editor";
const std::filesystem::path kEditorFolder = "/opt/com.example.Editor";

// An editor window at (0, 0, 1000, 800) under the pointer, its application frontmost.
class TextLookupTest : public ::testing::Test
{
protected:
    TextLookupTest() { window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor); }

    // The editor's focused text area, with `selected` selected (nothing when absent).
    static SelectionObservation focusedEditor(std::optional<std::u16string> selected)
    {
        SelectionObservation o;
        o.frontmostPID = kEditorPid;
        o.focusedElementPID = kEditorPid;
        o.selectedText = selected;
        o.selectedRange = Utf16Range { 0, selected ? std::int64_t(selected->size()) : 0 };
        o.focusedRole = "AXTextArea";
        o.focusedValueLength = 120;
        o.pointerOverFocusedElement = true;
        return o;
    }

    test::TaskOutcome<LookupResult> lookUp(std::optional<std::int32_t> frontPID = kEditorPid,
        std::optional<std::string> frontBundle = kEditor, std::vector<std::string> exclusions = {})
    {
        return h.run(h.request(point, window, frontPID, std::move(frontBundle), std::move(exclusions)));
    }

    test::TextLookupHarness h;
    TargetWindow window;
    ScreenPoint point { 300, 400 };
};

TEST_F(TextLookupTest, ASelectionOfThreeParagraphsIsReadAloneAndTheEarlyReadIsCancelled)
{
    h.axCursor.hold("quick"); // the early read is still walking when the selection is known
    h.axCursor.quickResult = cursorResult({ u"Pointed text." });
    const std::u16string selected = u"First paragraph.\n\nSecond one 😀.\n\nThird one.";
    h.ax.observation = focusedEditor(selected);

    const auto outcome = lookUp();
    ASSERT_TRUE(outcome.value)
        << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(payload.mode, ReadingMode::SelectionOnly);
    EXPECT_EQ(payload.origin, TextOrigin::AccessibilitySelection);
    EXPECT_EQ(
        texts(payload.blocks), (std::vector<std::u16string> { u"First paragraph.", u"Second one 😀.", u"Third one." }));
    for (std::size_t i = 0; i < payload.blocks.size(); ++i) {
        EXPECT_EQ(payload.blocks[i].sourceOrder, std::int64_t(i));
        EXPECT_EQ(payload.blocks[i].role, BlockRole::Body);
        EXPECT_FALSE(payload.blocks[i].bounds);
    }
    EXPECT_NE(payload.blocks[0].id, payload.blocks[1].id);
    EXPECT_EQ(payload.precision, AnchorPrecision::Character);
    EXPECT_EQ(payload.confidence, ConfidenceCategory::High);
    EXPECT_FALSE(payload.canContinueOffscreen);
    EXPECT_FALSE(payload.truncatedAtLimit);
    EXPECT_EQ(payload.sourceBundleID, kEditor);
    EXPECT_FALSE(outcome.value->continuation);
    EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "selection" });

    EXPECT_EQ(h.axCursor.calls(), std::vector<std::string> { "quick" })
        << "the early read runs on the cursor extractor";
    EXPECT_TRUE(h.axCursor.wasCancelled("quick"));
    EXPECT_EQ(h.ax.calls(), std::vector<std::string> { "observeSelection" });
    ASSERT_EQ(selected.size(), 44u);
    EXPECT_EQ(h.ax.traces,
        std::vector<std::string> { "selection: focusedPID match=true secure=false textLen=44 range=0,44 "
                                   "role=AXTextArea valueLen=120 pointerOver=true" });
}

TEST_F(TextLookupTest, SelectionTraceNamesWhatIsMissing)
{
    SelectionObservation o;
    o.frontmostPID = 7;
    o.focusedElementPID = 8;
    o.isSecure = true;
    EXPECT_EQ(TextLookup::selectionTrace(o, 7),
        "selection: focusedPID match=false secure=true textLen=-1 range=nil role=nil valueLen=-1 pointerOver=false");
    SelectionObservation none;
    EXPECT_EQ(TextLookup::selectionTrace(none, 7),
        "selection: focusedPID match=false secure=false textLen=-1 range=nil role=nil valueLen=-1 pointerOver=false");
}

TEST_F(TextLookupTest, WithSayloftFrontmostTheSelectionIsNotObserved)
{
    h.axCursor.quickResult = cursorResult({ u"Pointed words here." });

    const auto outcome = lookUp(std::nullopt, std::nullopt);
    ASSERT_TRUE(outcome.value);
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(payload.mode, ReadingMode::CursorContinuous);
    EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
    EXPECT_EQ(texts(payload.blocks), std::vector<std::u16string> { u"Pointed words here." });
    EXPECT_EQ(payload.precision, AnchorPrecision::Line);
    EXPECT_EQ(payload.confidence, ConfidenceCategory::High);
    EXPECT_TRUE(payload.canContinueOffscreen);
    EXPECT_FALSE(payload.truncatedAtLimit);
    EXPECT_EQ(payload.sourceBundleID, kEditor);
    EXPECT_FALSE(outcome.value->continuation);
    EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "ax-cursor" });
    EXPECT_TRUE(h.ax.calls().empty());
    EXPECT_TRUE(h.ax.traces.empty());
    EXPECT_EQ(h.axCursor.calls(), std::vector<std::string> { "quick" });
    EXPECT_EQ(h.axCursor.bundleFolders, std::vector<std::optional<std::filesystem::path>> { kEditorFolder });
}

TEST_F(TextLookupTest, WithoutACursorExtractorTheQuickReadRunsOnTheSelectionExtractorAfterTheSelection)
{
    h.withCursorExtractor = false;
    h.ax.observation = focusedEditor(std::nullopt);
    h.ax.quickResult = cursorResult({ u"Pointed words here." });

    const auto outcome = lookUp();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(h.ax.calls(), (std::vector<std::string> { "observeSelection", "quick" }));
    EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "selection", "ax-cursor" }));
}

TEST(TextLookupExclusions, ExcludedApplicationsAreNeverRead)
{
    const struct
    {
        const char* name;
        std::optional<std::string> frontBundle; // frontmost is pid 7 when given, else Sayloft
        std::string windowBundle;
        std::vector<std::string> exclusions;
        std::optional<std::u16string> selected;
        std::optional<std::string> excluded; // the identifier the error names; none: the text is read
        bool earlyRead;
        bool observed;
    } cases[] = {
        { "frontmost excluded in another case", "com.example.Bank", "com.example.Editor", { "COM.EXAMPLE.BANK" },
            u"Balance", "com.example.Bank", false, false },
        { "window's application excluded, selection read", "com.example.Front", "com.example.Bank",
            { "com.example.bank" }, u"Chosen text.", std::nullopt, false, true },
        { "window's application excluded, nothing selected", "com.example.Front", "com.example.Bank",
            { "com.example.bank" }, std::nullopt, "com.example.Bank", false, true },
        { "built-in list, Sayloft frontmost", std::nullopt, "org.keepassxc.keepassxc", {}, std::nullopt,
            "org.keepassxc.keepassxc", false, false },
        { "nothing excluded", "com.example.Front", "com.example.Editor", { "com.example.Bank" }, std::nullopt,
            std::nullopt, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 800), c.windowBundle);
        h.ax.observation.frontmostPID = 7;
        h.ax.observation.focusedElementPID = 7;
        h.ax.observation.selectedText = c.selected;
        h.axCursor.quickResult = cursorResult({ u"Pointed text." });
        const auto frontPID = c.frontBundle ? std::optional<std::int32_t>(7) : std::nullopt;

        const auto outcome = h.run(h.request({ 300, 400 }, window, frontPID, c.frontBundle, c.exclusions));
        if (c.excluded) {
            ASSERT_TRUE(test::readingError(outcome.error));
            EXPECT_EQ(*test::readingError(outcome.error), ReadingError::appExcluded(*c.excluded));
            EXPECT_EQ(test::readingError(outcome.error)->userMessage(), "Reading is turned off for " + *c.excluded);
        } else {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(texts(outcome.value->payload.blocks).front(), c.selected.value_or(u"Pointed text."));
        }
        EXPECT_EQ(h.axCursor.wasCalled("quick"), c.earlyRead);
        EXPECT_EQ(h.ax.wasCalled("observeSelection"), c.observed);
        EXPECT_FALSE(h.ax.wasCalled("quick"));
    }
}

TEST_F(TextLookupTest, NoWindowUnderThePointer)
{
    h.ax.observation = focusedEditor(std::nullopt);
    const auto outcome = h.run(h.request(point, std::nullopt, kEditorPid, kEditor));
    ASSERT_TRUE(test::readingError(outcome.error));
    EXPECT_EQ(test::readingError(outcome.error)->userMessage(), "No app window under the pointer");
    EXPECT_TRUE(h.axCursor.calls().empty());
    EXPECT_TRUE(h.captured().empty());
}

TEST_F(TextLookupTest, SecureFieldsAreRefusedWithoutCapture)
{
    const struct
    {
        const char* name;
        bool focusedPassword; // the selection policy refuses
        bool pointedPassword; // the read at the pointer refuses
    } cases[] = {
        { "focused password field", true, false },
        { "password field under the pointer", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        h.ax.observation = focusedEditor(std::nullopt);
        h.ax.observation.isSecure = c.focusedPassword;
        if (c.pointedPassword)
            h.axCursor.quickError = ReadingError(ReadingError::Kind::SecureField);
        h.axCursor.hold("quick");
        if (!c.focusedPassword)
            h.ax.onCall("observeSelection", [&h] { h.axCursor.release("quick"); });

        const auto outcome = h.run(h.request(point, window, kEditorPid, kEditor));
        ASSERT_TRUE(test::readingError(outcome.error));
        EXPECT_EQ(test::readingError(outcome.error)->userMessage(), "Secure field \u2014 not reading");
        EXPECT_TRUE(h.captured().empty());
        EXPECT_EQ(h.axCursor.wasCancelled("quick"), c.focusedPassword) << "a refusal drops the early read";
    }
}

// A quick walk cut short is spoken at once and goes on progressively: with several blocks, the last
// (perhaps cut) one is left to the continuation; with one, it is spoken as it is and the
// continuation gives what its paragraph still held. Only a walk that gave nothing is walked in full
// before speaking.
TEST_F(TextLookupTest, AQuickWalkCutShortGoesOnProgressivelyOrIsWalkedInFull)
{
    const struct
    {
        const char* name;
        std::vector<std::u16string> quick;
        std::vector<std::u16string> expected;
        bool fullWalk;
        bool truncated;
    } cases[] = {
        { "five blocks", { u"B1", u"B2", u"B3", u"B4", u"B5 cut" }, { u"B1", u"B2", u"B3", u"B4" }, false, true },
        { "one block", { u"Only the start" }, { u"Only the start" }, false, true },
        { "no block", {}, { u"F1", u"F2", u"F3" }, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        h.axCursor.quickResult = cursorResult(c.quick, true);
        h.ax.fullResult = cursorResult({ u"F1", u"F2", u"F3" }, true); // cut again: used as it is

        const auto outcome = h.run(h.request(point, window));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(texts(outcome.value->payload.blocks), c.expected);
        EXPECT_EQ(outcome.value->payload.truncatedAtLimit, c.truncated);
        EXPECT_EQ(h.ax.wasCalled("full"), c.fullWalk);
        if (c.fullWalk) {
            EXPECT_FALSE(outcome.value->continuation);
            ASSERT_FALSE(h.ax.bundleFolders.empty());
            EXPECT_EQ(h.ax.bundleFolders.back(), kEditorFolder);
        } else {
            ASSERT_TRUE(outcome.value->continuation);
            EXPECT_EQ(std::get<AXContinuation>(*outcome.value->continuation),
                (AXContinuation { kEditorPid, point, kEditorFolder, c.expected }));
        }
    }
}

// A terminal shows its text to accessibility but tells it of no highlight: a word double-clicked
// in it is read alone from the window's own selection while its image shows the word highlighted,
// and the terminal's text from the pointer on otherwise. An ordinary text view's selection is its
// accessibility's business: its window is not even captured for it.
TEST_F(TextLookupTest, ATerminalsOwnHighlightIsReadAloneOverItsAccessibleText)
{
    struct Case
    {
        const char* what;
        bool terminal;
        bool barShown;
        bool readAlone;
    };
    const Case cases[] = {
        { "a double-clicked word in a terminal", true, true, true },
        { "a terminal whose highlight a click took away", true, false, false },
        { "an ordinary text view", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 740), kEditor);
        AXCursorResult read = cursorResult({ u"Mending starts at eight.", u"Lanterns along the sea wall." }, false);
        read.strategy = std::string(AXCursorResult::kTextView);
        read.isTerminal = c.terminal;
        h.axCursor.quickResult = read;
        h.selection.setSelection(u"Mending", window.windowID, kEditorPid);
        std::vector<test::Shade> shades;
        if (c.barShown) {
            // A light bar with dark strokes on a dark window: a word in reverse video.
            shades.push_back({ ScreenRect(100, 431, 70, 18), 255 });
            for (double x = 104; x < 166; x += 9)
                shades.push_back({ ScreenRect(x, 435, 3, 10), 0 });
        }
        std::vector<test::Shade> dark { { ScreenRect(0, 0, 1000, 740), 0 } };
        dark.insert(dark.end(), shades.begin(), shades.end());
        h.capture.setWindowImage(window.windowID, test::windowImage(1000, 740, dark));
        h.recognizer.setLines({ test::screenLine(u"Mending", 100, 432) });

        const auto outcome = h.run(h.request({ 120, 440 }, window));
        ASSERT_TRUE(outcome.value);
        const ReadingPayload& payload = outcome.value->payload;
        if (c.readAlone) {
            EXPECT_EQ(payload.mode, ReadingMode::SelectionOnly);
            EXPECT_EQ(texts(payload.blocks), std::vector<std::u16string> { u"Mending" });
        } else {
            EXPECT_EQ(payload.mode, ReadingMode::CursorContinuous);
            EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
            EXPECT_EQ(texts(payload.blocks), texts(read.blocks));
        }
        EXPECT_EQ(h.captured().empty(), !c.terminal);
    }
}

// The leaf's blocks from an offset on, as a refinement hint hands them out; records the offsets.
QCoro::Task<std::vector<ReadingBlock>> blocksFrom(
    std::u16string leaf, std::shared_ptr<std::vector<std::int64_t>> asked, std::int64_t offset)
{
    asked->push_back(offset);
    co_return std::vector<ReadingBlock> { makeBlock(leaf.substr(std::size_t(offset)), BlockRole::Body, std::nullopt, 0),
        makeBlock(u"Next leaf.", BlockRole::Body, std::nullopt, 1) };
}

AnchorRefinementHint hint(std::u16string leaf, ScreenRect frame, std::shared_ptr<std::vector<std::int64_t>> asked)
{
    return AnchorRefinementHint { leaf, frame,
        [leaf, asked](std::int64_t offset) { return blocksFrom(leaf, asked, offset); }, {} };
}

TEST_F(TextLookupTest, RefinementOnScreenMovesTheStartToThePointedWord)
{
    const std::u16string leaf = u"Intro sentence here. the quick brown fox jumps over the lazy dog.";
    auto asked = std::make_shared<std::vector<std::int64_t>>();
    AXCursorResult quick = cursorResult({ u"Intro sentence here.", u"Other", u"Cut" }, true);
    quick.refinement = hint(leaf, ScreenRect(100, 380, 800, 40), asked);
    h.axCursor.quickResult = quick;
    // "the quick brown fox ..." drawn at x 100, 8 points a character: "quick" spans 132 to 172.
    h.recognizer.setLines({ test::screenLine(u"the quick brown fox jumps over the lazy dog.", 100, 392) });

    const ScreenPoint pointer { 150, 400 };
    const auto outcome = h.run(h.request(pointer, window));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*asked, std::vector<std::int64_t> { 25 });
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(texts(payload.blocks),
        (std::vector<std::u16string> { u"quick brown fox jumps over the lazy dog.", u"Next leaf." }));
    EXPECT_EQ(payload.precision, AnchorPrecision::Word);
    EXPECT_EQ(payload.confidence, ConfidenceCategory::Medium);
    EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "ax-cursor", "ocr-align" }));
    ASSERT_TRUE(outcome.value->continuation);
    EXPECT_EQ(std::get<AXContinuation>(*outcome.value->continuation).kept, texts(payload.blocks))
        << "the continuation goes on after the refined blocks";
    EXPECT_EQ(h.captured(), std::vector<ScreenRect> { ScreenRect(96, 370, 808, 60) });
    EXPECT_EQ(h.recognizer.levels(), std::vector<RecognitionLevel> { RecognitionLevel::Fast });
}

QCoro::Task<std::vector<std::optional<ScreenRect>>> readyBoxes(std::vector<std::optional<ScreenRect>> boxes)
{
    co_return boxes;
}

// The pointed words stand twice in the leaf: the place drawn under the pointer starts the reading;
// where the character boxes cannot tell which (an application that draws both on one line), the
// window's image is read, never the accessibility layer's start of the text.
TEST_F(TextLookupTest, RepeatedWordsArePlacedOnScreenElseTheWindowIsRead)
{
    // The line shown stands twice, word for word: only where each is drawn can tell them apart.
    const std::u16string leaf
        = u"the quick brown fox jumps over the lazy dog. the quick brown fox jumps over the lazy dog. The end.";
    for (const bool told : { true, false }) {
        SCOPED_TRACE(told ? "boxes in the text's order" : "both boxes on the pointer's line");
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        auto asked = std::make_shared<std::vector<std::int64_t>>();
        AXCursorResult quick = cursorResult({ u"the quick brown fox jumps." });
        quick.refinement = hint(leaf, ScreenRect(100, 380, 800, 40), asked);
        const ScreenRect above(100, 370, 8, 16);
        const ScreenRect under(100, 392, 8, 16);
        quick.refinement->characterBoxes = [told, above, under](std::vector<std::int64_t> offsets) {
            std::vector<std::optional<ScreenRect>> boxes;
            for (const std::int64_t offset : offsets)
                boxes.push_back(offset == 0 && told ? above : under);
            return readyBoxes(std::move(boxes));
        };
        h.axCursor.quickResult = quick;
        h.recognizer.setLines({ test::screenLine(u"the quick brown fox jumps over the lazy dog.", 100, 392) });

        const auto outcome = h.run(h.request({ 110, 400 }, window));
        ASSERT_TRUE(outcome.value);
        const ReadingPayload& payload = outcome.value->payload;
        if (told) {
            EXPECT_EQ(*asked, std::vector<std::int64_t> { 45 });
            EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
            EXPECT_EQ(texts(payload.blocks).front(), leaf.substr(45));
        } else {
            EXPECT_TRUE(asked->empty());
            EXPECT_EQ(payload.origin, TextOrigin::LocalOCR);
            EXPECT_EQ(texts(payload.blocks).front(), u"the quick brown fox jumps over the lazy dog.");
        }
    }
}

TEST_F(TextLookupTest, RefinementIsSkippedOrDroppedWhereItCannotHelp)
{
    const struct
    {
        const char* name;
        ScreenRect leafFrame;
        bool capturePermission;
        bool captureFails;
        std::size_t captures;
    } cases[] = {
        { "leaf beside the pointer", ScreenRect(600, 380, 200, 40), true, false, 0 },
        { "no screen capture", ScreenRect(100, 380, 800, 40), false, false, 0 },
        { "capture fails", ScreenRect(100, 380, 800, 40), true, true, 1 },
        { "words not found", ScreenRect(100, 380, 800, 40), true, false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        auto asked = std::make_shared<std::vector<std::int64_t>>();
        AXCursorResult quick = cursorResult({ u"Accessible start." });
        quick.refinement = hint(u"Accessible start.", c.leafFrame, asked);
        h.axCursor.quickResult = quick;
        h.capture.setCapturePermission(c.capturePermission);
        if (c.captureFails)
            h.capture.failNextCapture(CaptureError::WindowGone);
        h.recognizer.setLines({ test::screenLine(u"nothing like it on screen", 100, 392) });

        const auto outcome = h.run(h.request({ 300, 400 }, window));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(texts(outcome.value->payload.blocks), std::vector<std::u16string> { u"Accessible start." });
        EXPECT_EQ(outcome.value->payload.confidence, ConfidenceCategory::High);
        EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "ax-cursor" });
        EXPECT_EQ(h.captured().size(), c.captures);
        EXPECT_TRUE(asked->empty());
    }
}

TEST_F(TextLookupTest, ACancelDuringTheQuickReadEndsTheLookupQuietly)
{
    for (const bool early : { true, false }) {
        SCOPED_TRACE(early ? "early read" : "quick read on the selection extractor");
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        h.withCursorExtractor = early;
        test::ScriptedLookupExtractor& reader = early ? h.axCursor : h.ax;
        reader.quickResult = cursorResult({ u"Text that nobody hears." });
        reader.onCall("quick", [&h] { h.cancelled.cancel(); });

        const auto outcome = h.run(h.request(point, window));
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(test::isCancellation(outcome.error));
        EXPECT_TRUE(h.captured().empty());
    }
}

TEST_F(TextLookupTest, NoAccessibleTextAndNoScreenCaptureAsksForThePermission)
{
    h.capture.setCapturePermission(false);
    h.ax.observation = focusedEditor(std::nullopt);
    h.ax.observation.selectionHint = "Google Docs hides highlighted text";

    const auto outcome = lookUp();
    ASSERT_TRUE(test::readingError(outcome.error));
    EXPECT_EQ(test::readingError(outcome.error)->userMessage(),
        "No accessible text here. Screen capture permission needed for OCR");
    EXPECT_EQ(h.tips, std::vector<QString> { TextLookup::kGoogleDocsTip });
    EXPECT_FALSE(h.ax.wasCalled("googleDocsEditorFrame")) << "Google Docs cannot be read without capture";
    EXPECT_TRUE(h.captured().empty());
}

TEST_F(TextLookupTest, GoogleDocsIsReadFromItsImageElseAtThePointer)
{
    for (const bool captureFails : { false, true }) {
        SCOPED_TRACE(captureFails ? "capture fails" : "read from the image");
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(kEditorPid, ScreenRect(0, 0, 1000, 800), kEditor);
        h.ax.observation = focusedEditor(std::nullopt);
        h.ax.observation.selectionHint = "Google Docs hides highlighted text";
        h.axCursor.hold("quick");
        h.axCursor.quickResult = cursorResult({ u"Accessible text." });
        h.recognizer.setLines(test::screenLines({ u"Drawn line one.", u"Drawn line two." }, 100, 392));
        if (captureFails) {
            h.capture.failNextCapture(CaptureError::WindowGone);
            h.ax.onCall("googleDocsEditorFrame", [&h] { h.axCursor.release("quick"); });
        }

        const auto outcome = h.run(h.request(point, window, kEditorPid, kEditor));
        ASSERT_TRUE(outcome.value);
        EXPECT_TRUE(h.tips.empty());
        if (captureFails) {
            EXPECT_EQ(outcome.value->payload.origin, TextOrigin::AccessibilityCursor);
            EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "selection", "ax-cursor" }))
                << "the Google Docs marks are dropped with its result";
        } else {
            EXPECT_EQ(outcome.value->payload.origin, TextOrigin::LocalOCR);
            EXPECT_EQ(outcome.value->payload.mode, ReadingMode::CursorContinuous);
            EXPECT_EQ(outcome.value->payload.sourceBundleID, kEditor);
            EXPECT_FALSE(outcome.value->continuation);
            EXPECT_EQ(
                marks(outcome.value->watch), (std::vector<std::string> { "selection", "docs-ocr", "reading-order" }));
            EXPECT_TRUE(h.axCursor.wasCancelled("quick"));
        }
    }
}

TEST_F(TextLookupTest, ALookupWhoseOwnerIsGoneStopsBeforeTouchingItsServices)
{
    auto owner = std::make_unique<QObject>();
    TextLookup::Services services = h.services();
    services.owner = owner.get();
    h.ax.observation = focusedEditor(std::nullopt);
    h.ax.onCall("observeSelection", [&owner] { owner.reset(); });

    const auto outcome = test::awaitTask(TextLookup::extract(services, h.request(point, window, kEditorPid, kEditor)));
    EXPECT_TRUE(test::isCancellation(outcome.error));
    EXPECT_TRUE(h.ax.traces.empty());
}

} // namespace
} // namespace sayloft
