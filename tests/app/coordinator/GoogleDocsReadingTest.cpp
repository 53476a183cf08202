/*
 * Tests reading Google Docs through the text lookup harness. Each test adds a Chrome window and
 * sets what the fake accessibility layer reports of the Docs editor and page frames, and what the
 * fake recognizer returns. It then runs TextLookup::readGoogleDocs to its end and checks the
 * payload, the captured areas, the recognition level, the stopwatch marks and the accessibility
 * traces. As the tests show, selection blue behind a recognised line in the captured image makes
 * that line a selection.
 */
#include "coordinator/GoogleDocsReading.h"

#include "TextLookupHarness.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::marks;
using test::screenLine;
using test::texts;

// A window of 1000 by 800 points; pageImage below matches this size at one pixel per point.
const ScreenRect kWindowBounds(0, 0, 1000, 800);

// A white window image with selection blue behind one area, one pixel a point.
RgbaImage pageImage(std::optional<ScreenRect> highlight)
{
    // Every byte is 255, giving opaque white RGBA at 4 bytes a pixel.
    RgbaImage image { 1000, 800, std::vector<std::uint8_t>(std::size_t(1000) * 800 * 4, 255) };
    if (highlight) {
        // Fills from min up to but not including max; for example, ScreenRect(100, 120, 136, 16)
        // colours x 100 to 235 and y 120 to 135.
        for (int y = int(highlight->minY()); y < int(highlight->maxY()); ++y) {
            for (int x = int(highlight->minX()); x < int(highlight->maxX()); ++x) {
                // Row-major offset: (y * 1000 + x) * 4.
                std::uint8_t* pixel = &image.bytes[(std::size_t(y) * 1000 + std::size_t(x)) * 4];
                // Only red, green and blue are set; alpha stays 255.
                pixel[0] = 179;
                pixel[1] = 215;
                pixel[2] = 255;
            }
        }
    }
    return image;
}

class GoogleDocsReadingTest : public ::testing::Test
{
protected:
    // The fixture's own window, pid 42, spanning the whole bounds; the table-driven tests build a
    // fresh harness and window per case instead.
    GoogleDocsReadingTest() { window = h.addWindow(42, kWindowBounds, "com.google.Chrome"); }

    test::TaskOutcome<std::optional<std::pair<ReadingPayload, Stopwatch>>> read(ScreenPoint pointer)
    {
        // Passes Chrome's bundle id, which the payload carries back as sourceBundleID.
        return test::awaitTask(TextLookup::readGoogleDocs(
            h.services(), window, pointer, std::string("com.google.Chrome"), Stopwatch(h.clock)));
    }

    test::TextLookupHarness h;
    TargetWindow window;
};

// A found editor replaces the whole window as the captured area only when it is at least 200 by
// 200, so one 150 wide or 199 high falls back to the window. An editor reaching outside is clipped
// to the window: (-50, 50, 400, 900) spans x -50 to 350 and y 50 to 950, and becomes (0, 50, 350,
// 750).
TEST_F(GoogleDocsReadingTest, TheEditorIsRecognisedAloneOnlyWhenItIsLargeEnough)
{
    const struct
    {
        const char* name;
        std::optional<ScreenRect> editor;
        ScreenRect captured;
    } cases[] = {
        { "no editor found", std::nullopt, kWindowBounds },
        { "editor 150 wide", ScreenRect(100, 100, 150, 600), kWindowBounds },
        { "editor 199 high", ScreenRect(100, 100, 600, 199), kWindowBounds },
        { "editor 200 by 200", ScreenRect(100, 100, 200, 200), ScreenRect(100, 100, 200, 200) },
        { "editor partly outside the window", ScreenRect(-50, 50, 400, 900), ScreenRect(0, 50, 350, 750) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so captures and recognition levels from one case do not add up
        // in the next.
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, kWindowBounds, "com.google.Chrome");
        h.ax.docsEditor = c.editor;
        const auto outcome = test::awaitTask(
            TextLookup::readGoogleDocs(h.services(), window, { 120, 120 }, std::nullopt, Stopwatch(h.clock)));
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(h.captured(), std::vector<ScreenRect> { c.captured });
        // Exactly one recognition pass, at the accurate level, in every case.
        EXPECT_EQ(h.recognizer.levels(), std::vector<RecognitionLevel> { RecognitionLevel::Accurate });
    }
}

TEST_F(GoogleDocsReadingTest, AHighlightOnAPageIsReadAsASelection)
{
    // The highlight (100, 120, 136, 16) lies behind the second recognised line at y 120, so that
    // line alone is read.
    h.capture.setWindowImage(window.windowID, pageImage(ScreenRect(100, 120, 136, 16)));
    h.ax.docsPages = { ScreenRect(50, 50, 900, 700) };
    h.recognizer.setLines({ screenLine(u"Start of the page text", 100, 100), screenLine(u"chosen words here", 100, 120),
        screenLine(u"end of it", 100, 140) });

    const auto outcome = read({ 500, 500 });
    ASSERT_TRUE(outcome.value && *outcome.value);
    const auto& [payload, watch] = **outcome.value;
    EXPECT_EQ(payload.mode, ReadingMode::SelectionOnly);
    EXPECT_EQ(payload.origin, TextOrigin::LocalOCR);
    EXPECT_EQ(texts(payload.blocks), std::vector<std::u16string> { u"chosen words here" });
    EXPECT_EQ(payload.blocks[0].sourceOrder, 0);
    EXPECT_FALSE(payload.blocks[0].bounds);
    EXPECT_EQ(payload.precision, AnchorPrecision::Word);
    EXPECT_EQ(payload.confidence, ConfidenceCategory::Medium);
    EXPECT_FALSE(payload.canContinueOffscreen);
    EXPECT_FALSE(payload.truncatedAtLimit);
    EXPECT_EQ(payload.sourceBundleID, "com.google.Chrome");
    EXPECT_EQ(marks(watch), std::vector<std::string> { "docs-ocr" });
    // 17 is the UTF-16 length of "chosen words here".
    EXPECT_EQ(h.ax.traces, std::vector<std::string> { "selection: found visually in Google Docs (17 chars)" });
}

// The pointer (110, 28) is on the toolbar line at y 20. Without page frames every line is a
// candidate, so the toolbar line is read onward. A frame starting at y 80 leaves the toolbar line
// out, nothing near the pointer remains, and the result is empty.
TEST_F(GoogleDocsReadingTest, WithoutAHighlightThePointedLineIsRead)
{
    const struct
    {
        const char* name;
        std::vector<ScreenRect> pages;
        bool readsToolbar;
    } cases[] = {
        { "no page frames: every line", {}, true },
        { "page frames: only the page's lines", { ScreenRect(50, 80, 900, 700) }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, kWindowBounds, "com.google.Chrome");
        h.ax.docsPages = c.pages;
        h.recognizer.setLines({ screenLine(u"File Edit View Insert", 100, 20), screenLine(u"Page text one", 100, 100),
            screenLine(u"Page text two", 100, 120) });

        const auto outcome = test::awaitTask(
            TextLookup::readGoogleDocs(h.services(), window, { 110, 28 }, std::nullopt, Stopwatch(h.clock)));
        ASSERT_TRUE(outcome.value);
        // White is the bluest background found, so no line counts as highlighted; the trace is the
        // same with or without page frames.
        EXPECT_EQ(h.ax.traces,
            std::vector<std::string> {
                "google docs: no highlight in 3 lines; bluest word background rgb(255,255,255)" });
        if (!c.readsToolbar) {
            EXPECT_FALSE(*outcome.value) << "nothing on a page near the pointer";
            continue;
        }
        ASSERT_TRUE(*outcome.value);
        const auto& [payload, watch] = **outcome.value;
        EXPECT_EQ(payload.mode, ReadingMode::CursorContinuous);
        EXPECT_EQ(payload.origin, TextOrigin::LocalOCR);
        EXPECT_EQ(texts(payload.blocks).front(), u"File Edit View Insert");
        // The reading-order mark appears on this path only, not on the selection path above.
        EXPECT_EQ(marks(watch), (std::vector<std::string> { "docs-ocr", "reading-order" }));
    }
}

// Cancelled before the call, yet the window is still captured once. The page frames are never
// asked for, so the cancel takes effect after recognition.
TEST_F(GoogleDocsReadingTest, ACancelEndsItAfterTheRecognition)
{
    h.recognizer.setLines({ screenLine(u"Page text one", 100, 100) });
    h.cancelled.cancel();
    const auto outcome = read({ 110, 108 });
    EXPECT_TRUE(test::isCancellation(outcome.error));
    EXPECT_EQ(h.captured().size(), 1u);
    EXPECT_FALSE(h.ax.wasCalled("googleDocsPageFrames"));
}

} // namespace
} // namespace sayloft
