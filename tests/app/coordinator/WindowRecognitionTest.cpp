#include "coordinator/WindowRecognition.h"

#include "TextLookupHarness.h"
#include "UnicodeText.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::marks;
using test::screenLine;
using test::screenLines;

// Lines of 60 characters (x 100 to 580): long enough to hold the pointer at x 500.
std::vector<OCRLine> paragraph(const std::u16string& name, double top, int lines)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < lines; ++i) {
        std::u16string text = name + u" line " + std::u16string(1, char16_t(u'a' + i)) + u" ";
        while (text.size() < 60)
            text += u"words ";
        text.resize(60);
        texts.push_back(text);
    }
    return screenLines(texts, 100, top);
}

std::vector<OCRLine> joined(std::vector<std::vector<OCRLine>> parts)
{
    std::vector<OCRLine> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two columns of 37-character lines: x 100 to 396 and 504 to 800, from y 380 on.
std::vector<OCRLine> twoColumns()
{
    std::vector<std::u16string> left;
    std::vector<std::u16string> right;
    for (int i = 0; i < 6; ++i) {
        left.push_back(u"Left column words of line " + std::u16string(1, char16_t(u'a' + i)) + u" goes on..");
        right.push_back(u"Right column words of line " + std::u16string(1, char16_t(u'a' + i)) + u" goes on.");
    }
    return joined({ screenLines(left, 100, 380), screenLines(right, 504, 380) });
}

bool readsAny(const ReadingPayload& payload, std::u16string_view text)
{
    for (const ReadingBlock& block : payload.blocks) {
        if (block.text.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

// A window with no accessible text under the pointer: the lookup reads its image. Sayloft is
// frontmost, so only the window matters.
class TextLookupWindowTest : public ::testing::Test
{
protected:
    test::TaskOutcome<LookupResult> lookUp(ScreenRect bounds, ScreenPoint pointer)
    {
        window = h.addWindow(42, bounds, "com.example.Viewer");
        return h.run(h.request(pointer, window));
    }

    test::TextLookupHarness h;
    TargetWindow window;
};

TEST(TextLookupWindowRegions, BandLargerRegionAndCutLine)
{
    const struct
    {
        const char* name;
        ScreenRect bounds;
        ScreenPoint pointer;
        std::optional<ScreenRect> band;
        ScreenRect larger;
        double cutLine;
    } cases[] = {
        { "tall window", ScreenRect(0, 0, 1000, 1200), { 500, 400 }, ScreenRect(0, 340, 1000, 360),
            ScreenRect(0, 140, 1000, 1060), 676 },
        { "pointer near the top", ScreenRect(0, 0, 1000, 1200), { 500, 20 }, ScreenRect(0, 0, 1000, 320),
            ScreenRect(0, 0, 1000, 1200), 296 },
        { "bottom 340 below the pointer", ScreenRect(0, 0, 1000, 740), { 500, 400 }, std::nullopt,
            ScreenRect(0, 140, 1000, 600), 676 },
        { "exactly 61 left below", ScreenRect(200, 100, 600, 761), { 300, 500 }, ScreenRect(200, 440, 600, 360),
            ScreenRect(200, 240, 600, 621), 776 },
        { "exactly 60 left below", ScreenRect(200, 100, 600, 760), { 300, 500 }, std::nullopt,
            ScreenRect(200, 240, 600, 620), 776 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRecognition::Regions r = WindowRecognition::regions(c.bounds, c.pointer);
        EXPECT_EQ(r.band, c.band);
        EXPECT_EQ(r.larger, c.larger);
        EXPECT_EQ(r.cutLine, c.cutLine);
    }
}

TEST(TextLookupWindowRegions, TheTitleBarEndsOnlyWhereTheImageShowsOne)
{
    FakeWindowCapture capture;
    const TargetWindow window { 1, 2, ScreenRect(40, 30, 800, 600) };
    EXPECT_EQ(WindowRecognition::titleBarBottom(capture, window), std::nullopt);
    capture.setTitleBarInset(1, 0.0);
    EXPECT_EQ(WindowRecognition::titleBarBottom(capture, window), 30 + 28);
    // Past the shadow margin of a window that draws its own title bar.
    capture.setTitleBarInset(1, 15.0);
    EXPECT_EQ(WindowRecognition::titleBarBottom(capture, window), 30 + 15 + 28);
}

TEST(TextLookupWindow, TheBandIsReadUpToTheCutAndTheRestContinuesBelowIt)
{
    for (const bool framesFail : { false, true }) {
        SCOPED_TRACE(framesFail ? "control frames unreadable" : "control frames read");
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "com.example.Viewer");
        const std::vector<ScreenRect> frames { ScreenRect(900, 0, 100, 1200) };
        h.ax.controlFrames = frames;
        h.ax.controlFramesFail = framesFail;
        // A: 9 lines ending at 576; B: from 640 across the cut line (676); C below the band.
        h.recognizer.setLines(
            joined({ paragraph(u"Alpha", 400, 9), paragraph(u"Beta", 640, 3), paragraph(u"Gamma", 760, 3) }));

        const auto outcome = h.run(h.request({ 500, 400 }, window));
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        const ReadingPayload& payload = outcome.value->payload;
        ASSERT_EQ(payload.blocks.size(), 1u);
        EXPECT_TRUE(readsAny(payload, u"Alpha line b"));
        EXPECT_TRUE(readsAny(payload, u"Alpha line i"));
        EXPECT_FALSE(readsAny(payload, u"Beta"));
        EXPECT_EQ(payload.blocks[0].bounds->maxY(), 576);
        EXPECT_EQ(payload.mode, ReadingMode::CursorContinuous);
        EXPECT_EQ(payload.origin, TextOrigin::LocalOCR);
        EXPECT_FALSE(payload.canContinueOffscreen);
        EXPECT_FALSE(payload.truncatedAtLimit);
        EXPECT_EQ(payload.sourceBundleID, "com.example.Viewer");
        ASSERT_TRUE(outcome.value->continuation);
        const OCRContinuation& rest = std::get<OCRContinuation>(*outcome.value->continuation);
        EXPECT_EQ(rest.window, window);
        EXPECT_EQ(rest.top, 577);
        EXPECT_EQ(rest.controls, framesFail ? std::vector<ScreenRect> {} : frames);
        ASSERT_TRUE(rest.image) << "the rest is cut from the same image of the window";
        EXPECT_EQ(rest.image->area, ScreenRect(0, 140, 1000, 1060)) << "the larger region";
        EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "ax-cursor", "ocr-band", "reading-order" }));
        EXPECT_EQ(h.captured(), std::vector<ScreenRect> { ScreenRect(0, 140, 1000, 1060) });
        EXPECT_EQ(h.recognizer.levels(), std::vector<RecognitionLevel> { RecognitionLevel::Accurate });
        EXPECT_EQ(h.ax.calls(), (std::vector<std::string> { "isFocusSecure", "uiControlFrames" }));
    }
}

TEST_F(TextLookupWindowTest, AShortWindowIsReadWholeBelowThePointerAtOnce)
{
    h.recognizer.setLines(joined({ paragraph(u"Alpha", 400, 9), paragraph(u"Beta", 640, 3) }));
    const auto outcome = lookUp(ScreenRect(0, 0, 1000, 740), { 500, 400 });
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(h.captured(), std::vector<ScreenRect> { ScreenRect(0, 140, 1000, 600) });
    EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "ax-cursor", "ocr", "reading-order" }));
    EXPECT_FALSE(outcome.value->continuation);
    EXPECT_TRUE(readsAny(outcome.value->payload, u"Beta line c"));
}

TEST(TextLookupWindow, ABandThatIsNotEnoughGivesWayToTheLargerRegion)
{
    const struct
    {
        const char* name;
        std::vector<OCRLine> lines;
        ScreenPoint pointer;
        std::optional<std::string> error;
    } cases[] = {
        { "first block reaches the cut line", paragraph(u"Long", 400, 16), { 500, 400 }, std::nullopt },
        { "two columns, pointer in one", twoColumns(), { 150, 400 }, std::nullopt },
        { "two blocks equally near on one side",
            { screenLine(u"upper block", 100, 390, 100.0 / 11, 20),
                screenLine(u"lower block", 100, 412, 100.0 / 11, 12) },
            { 230, 411 }, "Pointer is between columns \u2014 point closer to the text" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "com.example.Viewer");
        h.recognizer.setLines(c.lines);

        const auto outcome = h.run(h.request(c.pointer, window));
        EXPECT_EQ(h.captured(), std::vector<ScreenRect> { ScreenRect(0, c.pointer.y - 260, 1000, 1460 - c.pointer.y) });
        if (c.error) {
            ASSERT_TRUE(test::readingError(outcome.error));
            EXPECT_EQ(test::readingError(outcome.error)->userMessage(), *c.error);
            continue;
        }
        ASSERT_TRUE(outcome.value);
        EXPECT_FALSE(outcome.value->continuation);
        EXPECT_EQ(marks(outcome.value->watch),
            (std::vector<std::string> { "ax-cursor", "ocr-band", "ocr", "reading-order" }));
    }
}

TEST_F(TextLookupWindowTest, TitleBarAndControlTextIsNeverRead)
{
    h.ax.controlFrames = { ScreenRect(0, 100, 1000, 40) };
    h.recognizer.setLines(joined({ { screenLine(u"Window title text", 100, 8) },
        screenLines({ u"Body words begin here", u"Body words go on" }, 100, 30),
        { screenLine(u"Format Bold Italic", 100, 110) },
        screenLines({ u"Body after the toolbar", u"Body ends here" }, 100, 150) }));

    // The window draws its own title bar.
    window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "com.example.Viewer");
    h.capture.setTitleBarInset(window.windowID, 0.0);
    const auto outcome = h.run(h.request({ 105, 20 }, window));
    ASSERT_TRUE(outcome.value)
        << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
    EXPECT_TRUE(outcome.value->payload.blocks.front().text.starts_with(u"Body words begin"));
    EXPECT_TRUE(readsAny(outcome.value->payload, u"Body ends here"));
    EXPECT_FALSE(readsAny(outcome.value->payload, u"title"));
    EXPECT_FALSE(readsAny(outcome.value->payload, u"Bold"));
}

// The band reads the control frames first; where it is not enough, the larger region needs them
// again: the second read once found them gone.
TEST_F(TextLookupWindowTest, ControlTextIsNotReadWhereTheBandGivesWayToTheLargerRegion)
{
    h.ax.controlFrames = { ScreenRect(0, 714, 1000, 32) };
    h.recognizer.setLines(joined({ paragraph(u"Long", 400, 16), { screenLine(u"Format Bold Italic", 100, 722) },
        screenLines({ u"Body after the toolbar", u"Body ends here" }, 100, 750) }));

    const auto outcome = lookUp(ScreenRect(0, 0, 1000, 1200), { 500, 400 });
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(marks(outcome.value->watch),
        (std::vector<std::string> { "ax-cursor", "ocr-band", "ocr", "reading-order" }));
    EXPECT_TRUE(readsAny(outcome.value->payload, u"Body ends here"));
    EXPECT_FALSE(readsAny(outcome.value->payload, u"Bold"));
}

// A terminal: the window manager draws the title bar above the window, so the window's image starts
// with the first line of text, which is read when pointed at, also when it lies within a title
// bar's height of the window's top. Where a window draws its own title bar, that text is its title.
TEST(TextLookupWindow, TheFirstLineIsReadWhereTheImageShowsNoTitleBar)
{
    const struct
    {
        const char* name;
        std::optional<double> titleBarInset;
        double pointerY;
        std::optional<std::u16string> start; // nothing: no readable text near the pointer
    } cases[] = {
        { "first line, title bar outside", std::nullopt, 9, u"First line of the text. Second" },
        { "second line, title bar outside", std::nullopt, 22, u"Second line follows it." },
        { "first line, own title bar", 0.0, 9, std::nullopt },
        { "first line, own title bar below a shadow margin", 20.0, 29, std::nullopt },
        { "third line, own title bar below a shadow margin", 20.0, 64, u"Third line below." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const double top = c.titleBarInset.value_or(0);
        h.recognizer.setLines(joined({ { screenLine(u"First line of the text.", 100, top + 2, 8, 13) },
            { screenLine(u"Second line follows it.", 100, top + 15, 8, 13) },
            screenLines({ u"Third line below.", u"Last line." }, 100, top + 40) }));
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 600, 400), "org.example.Terminal");
        h.capture.setTitleBarInset(window.windowID, c.titleBarInset);
        const auto outcome = h.run(h.request({ 110, c.pointerY }, window));
        if (!c.start) {
            ASSERT_TRUE(test::readingError(outcome.error));
            EXPECT_EQ(*test::readingError(outcome.error), ReadingError(ReadingError::Kind::NoReadableTextNearCursor));
            continue;
        }
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        const ReadingPayload& payload = outcome.value->payload;
        EXPECT_TRUE(payload.blocks.front().text.starts_with(*c.start)) << Unicode::toUtf8(payload.blocks.front().text);
        EXPECT_TRUE(readsAny(payload, u"Last line."));
    }
}

// A status bar and a pager's prompt: text along the window's bottom edge on a background of its own.
// The content's own last line there is read.
TEST(TextLookupWindow, TheWindowsBottomBarsAreNotRead)
{
    using test::Shade;
    const struct
    {
        const char* name;
        std::vector<Shade> shades;
        std::u16string last;
        bool read;
    } cases[] = {
        { "status bar", { Shade { ScreenRect(0, 714, 1000, 26), 239 } }, u"Encoding: UTF-8 Lines: 8 Words: 120",
            false },
        { "prompt in reverse video", { Shade { ScreenRect(100, 722, 40, 16), 0 } }, u"(END)", false },
        { "status bar that reaches only this far", { Shade { ScreenRect(0, 690, 1000, 26), 239 } }, u"Status text",
            true },
        { "the content's last line", {}, u"The end of the text.", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 740), "org.example.Pager");
        h.capture.setWindowImage(window.windowID, test::windowImage(1000, 740, c.shades));
        const double y = c.shades.empty() ? 722 : c.shades.front().area.minY() + 4;
        h.recognizer.setLines(joined({ paragraph(u"Alpha", 400, 9), { screenLine(c.last, 100, y, 5, 16) } }));
        const auto outcome = h.run(h.request({ 500, 410 }, window));
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        EXPECT_TRUE(readsAny(outcome.value->payload, u"Alpha line i"));
        EXPECT_EQ(readsAny(outcome.value->payload, c.last), c.read);
    }
}

// A pager's window `height` high, its image with a bar of `grey` 460 × 18 from `barTop` down, and the
// recognised lines: Alpha's nine from 400, the bar's own text, then `below`. Answers the lookup at `pointer`.
test::TaskOutcome<LookupResult> lookUpPager(test::TextLookupHarness& h, double height, double barTop, std::uint8_t grey,
    std::u16string barText, std::vector<OCRLine> below, ScreenPoint pointer)
{
    const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, height), "org.example.Pager");
    h.capture.setWindowImage(window.windowID,
        test::windowImage(1000, static_cast<int>(height), { test::Shade { ScreenRect(0, barTop, 460, 18), grey } }));
    h.recognizer.setLines(
        joined({ paragraph(u"Alpha", 400, 9), { screenLine(std::move(barText), 100, barTop + 1) }, std::move(below) }));
    return h.run(h.request(pointer, window));
}

// A pager shows its prompt in reverse video right under the last line of a short file, with the
// window's empty rows below it. A line in reverse video that more text follows is part of the
// content (a highlighted line), and so is a last line on a faint tint (the line that holds an
// editor's cursor).
TEST(TextLookupWindow, AReverseVideoBarThatEndsTheTextIsNotRead)
{
    constexpr double kBar = 582; // right under Alpha's last line, which ends at 576
    const struct
    {
        const char* name;
        std::uint8_t grey;
        bool textBelow;
        bool read;
    } cases[] = {
        { "a pager's prompt", 0, false, false },
        { "a prompt in a dark grey", 90, false, false },
        { "a highlighted line that more text follows", 0, true, true },
        { "the cursor's line, faintly tinted", 235, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const auto outcome = lookUpPager(h, 740, kBar, c.grey, u"notes/harbour.txt (END)",
            c.textBelow ? paragraph(u"Beta", 640, 2) : std::vector<OCRLine> {}, { 500, 410 });
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        EXPECT_TRUE(readsAny(outcome.value->payload, u"Alpha line i"));
        EXPECT_EQ(readsAny(outcome.value->payload, u"(END)"), c.read);
        EXPECT_EQ(readsAny(outcome.value->payload, u"Beta line b"), c.textBelow);
    }
}

// The band cannot tell what follows a line in reverse video at its foot: the line is left to the
// rest of the window, which is read from above it and sees what follows.
TEST(TextLookupWindow, ABandLeavesALineInReverseVideoAtItsFootToTheRest)
{
    for (const bool textBelow : { true, false }) {
        SCOPED_TRACE(textBelow ? "more text below the band" : "nothing below it");
        test::TextLookupHarness h;
        const auto outcome = lookUpPager(h, 1200, 582, 0, u"Marked line in reverse video",
            textBelow ? paragraph(u"Gamma", 760, 2) : std::vector<OCRLine> {}, { 500, 400 });
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        EXPECT_TRUE(readsAny(outcome.value->payload, u"Alpha line i"));
        EXPECT_FALSE(readsAny(outcome.value->payload, u"Marked line"));
        ASSERT_TRUE(outcome.value->continuation);
        const auto rest = test::awaitTask(
            WindowRecognition::readRest(h.ocr, h.capture, std::get<OCRContinuation>(*outcome.value->continuation)));
        ASSERT_TRUE(rest.value);
        std::vector<std::u16string> texts;
        for (const ReadingBlock& block : *rest.value)
            texts.push_back(block.text);
        if (textBelow) {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0], u"Marked line in reverse video");
            EXPECT_TRUE(texts[1].starts_with(u"Gamma line a"));
        } else {
            EXPECT_TRUE(texts.empty()) << Unicode::toUtf8(texts.front());
        }
    }
}

// Through the desktop's screenshot portal every capture is a screenshot of the whole desktop, which
// some desktops keep as a file: one reading captures the window once, and its band, its larger
// region, the rest of the window and the check for a terminal's own highlight all use that image.
TEST(TextLookupWindow, OneReadingCapturesTheWindowOnce)
{
    const struct
    {
        const char* name;
        std::vector<OCRLine> lines;
        bool ownsSelection; // a terminal that owns a selection its window no longer shows
        std::u16string restStart; // where the rest of the window begins; empty: no rest
    } cases[] = {
        { "a band, then the rest", joined({ paragraph(u"Alpha", 400, 9), paragraph(u"Beta", 640, 3) }), false,
            u"Beta line a" },
        { "a band that is not enough, then the larger region", paragraph(u"Long", 400, 16), false, u"" },
        { "a terminal's old selection, a band, then the rest",
            joined({ paragraph(u"Alpha", 400, 9), paragraph(u"Beta", 640, 3) }), true, u"Beta line a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "debian-xterm");
        if (c.ownsSelection)
            h.selection.setSelection(u"harbour", window.windowID, 42);
        h.recognizer.setLines(c.lines);
        const auto outcome = h.run(h.request({ 500, 410 }, window));
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        EXPECT_EQ(outcome.value->payload.mode, ReadingMode::CursorContinuous);
        EXPECT_EQ(bool(outcome.value->continuation), !c.restStart.empty());
        if (outcome.value->continuation) {
            const auto rest = test::awaitTask(
                WindowRecognition::readRest(h.ocr, h.capture, std::get<OCRContinuation>(*outcome.value->continuation)));
            ASSERT_TRUE(rest.value);
            ASSERT_FALSE(rest.value->empty());
            EXPECT_TRUE(rest.value->front().text.starts_with(c.restStart)) << Unicode::toUtf8(rest.value->front().text);
        }
        // The larger region, which holds all the others; the terminal's whole window, taken first.
        EXPECT_EQ(
            h.captured(), std::vector<ScreenRect> { c.ownsSelection ? window.bounds : ScreenRect(0, 150, 1000, 1050) });
    }
}

// A continuation made without the window's image (as before one was kept) captures the rest afresh.
TEST(TextLookupWindow, TheRestWithoutAnImageIsCapturedItself)
{
    test::TextLookupHarness h;
    const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "com.example.Viewer");
    h.recognizer.setLines(joined({ paragraph(u"Alpha", 400, 9), paragraph(u"Beta", 640, 3) }));
    const auto rest
        = test::awaitTask(WindowRecognition::readRest(h.ocr, h.capture, OCRContinuation { window, 577, {}, nullptr }));
    ASSERT_TRUE(rest.value);
    ASSERT_FALSE(rest.value->empty());
    EXPECT_TRUE(rest.value->front().text.starts_with(u"Beta line a"));
    EXPECT_EQ(h.captured(), std::vector<ScreenRect> { ScreenRect(0, 577, 1000, 623) });
}

TEST_F(TextLookupWindowTest, ACaptureThatFailsEndsTheControlFrameReadFirst)
{
    h.capture.failNextCapture(CaptureError::WindowGone);
    // The frames' read is still running when the capture (on its own thread) fails, as with a slow
    // application; it goes on only once told to stop.
    h.ax.hold("uiControlFrames");
    QTimer releaser;
    QObject::connect(&releaser, &QTimer::timeout, [this] {
        if (h.ax.wasCancelled("uiControlFrames"))
            h.ax.release("uiControlFrames");
    });
    releaser.start(1);
    const auto outcome = lookUp(ScreenRect(0, 0, 1000, 1200), { 500, 400 });
    ASSERT_TRUE(test::readingError(outcome.error));
    EXPECT_EQ(test::readingError(outcome.error)->userMessage(), "This app doesn't allow screen reading here");
    EXPECT_EQ(h.ax.events.back(), "uiControlFrames done cancelled");
}

TEST_F(TextLookupWindowTest, ACancelWhileRecognisingEndsAfterTheRecognition)
{
    h.recognizer.setLines(paragraph(u"Alpha", 400, 9));
    h.recognizer.onRecognize([this] { h.cancelled.cancel(); });
    const auto outcome = lookUp(ScreenRect(0, 0, 1000, 1200), { 500, 400 });
    EXPECT_TRUE(test::isCancellation(outcome.error));
    EXPECT_EQ(h.recognizer.levels().size(), 1u);
    EXPECT_EQ(h.ax.events.back(), "uiControlFrames done");
}

// Also in a window that owns a selection, whose image the check for its highlight would take.
TEST(TextLookupWindow, AFocusedPasswordFieldStopsBeforeAnyCapture)
{
    for (const bool ownsSelection : { false, true }) {
        SCOPED_TRACE(ownsSelection ? "the window owns a selection" : "no selection");
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 1200), "com.example.Viewer");
        if (ownsSelection)
            h.selection.setSelection(u"harbour", window.windowID, 42);
        h.ax.focusSecure = true;
        h.recognizer.setLines(paragraph(u"Alpha", 400, 9));
        const auto outcome = h.run(h.request({ 500, 400 }, window));
        ASSERT_TRUE(test::readingError(outcome.error));
        EXPECT_EQ(*test::readingError(outcome.error), ReadingError(ReadingError::Kind::SecureField));
        EXPECT_TRUE(h.captured().empty());
        EXPECT_FALSE(h.ax.wasCalled("uiControlFrames"));
    }
}

// A terminal shows accessibility no text, but owns its highlight as the window's selection: the
// highlight is read alone while the window's image shows it in reverse video with the selection's
// words in it; a selection no longer shown, or of another window, leaves the pointer read.
TEST(TextLookupWindow, ATerminalsOwnHighlightIsReadAlone)
{
    struct Case
    {
        const char* what;
        bool ownedByWindow;
        bool barShown;
        std::u16string barText; // what the bar shows
        bool highlightOnly;
        bool readAlone;
    };
    const Case cases[] = {
        { "a highlighted word", true, true, u"harbour", false, true },
        { "the same by the highlight-only key", true, true, u"harbour", true, true },
        { "a highlight taken away by a click", true, false, u"harbour", false, false },
        { "a bar of other text: a pager's prompt", true, true, u"(END)", false, false },
        { "another program's selection", false, true, u"harbour", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TextLookupHarness h;
        const TargetWindow window = h.addWindow(42, ScreenRect(0, 0, 1000, 740), "debian-xterm");
        h.selection.setSelection(u"harbour", c.ownedByWindow ? window.windowID : 77, c.ownedByWindow ? 42 : 77);
        std::vector<test::Shade> shades;
        if (c.barShown) {
            // A dark bar with light strokes in it: a word in reverse video.
            shades.push_back({ ScreenRect(100, 431, 70, 18), 0 });
            for (double x = 104; x < 166; x += 9)
                shades.push_back({ ScreenRect(x, 435, 3, 10), 255 });
        }
        h.capture.setWindowImage(window.windowID, test::windowImage(1000, 740, shades));
        std::vector<OCRLine> lines = paragraph(u"Alpha", 400, 9);
        if (c.barShown)
            lines.insert(lines.begin() + 2, test::screenLine(c.barText, 100, 432));
        h.recognizer.setLines(lines);
        TextLookup::Request request = h.request({ 500, 410 }, window, 42, std::string("debian-xterm"));
        request.highlightOnly = c.highlightOnly;
        const auto outcome = h.run(std::move(request));
        if (c.highlightOnly && !c.readAlone) {
            EXPECT_TRUE(outcome.error);
            continue;
        }
        ASSERT_TRUE(outcome.value)
            << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
        const ReadingPayload& payload = outcome.value->payload;
        if (c.readAlone) {
            EXPECT_EQ(payload.mode, ReadingMode::SelectionOnly);
            EXPECT_EQ(test::texts(payload.blocks), std::vector<std::u16string> { u"harbour" });
        } else {
            EXPECT_EQ(payload.mode, ReadingMode::CursorContinuous);
            EXPECT_TRUE(readsAny(payload, u"Alpha line"));
        }
    }
}

} // namespace
} // namespace sayloft
