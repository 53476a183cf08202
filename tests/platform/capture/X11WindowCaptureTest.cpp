/*
 * Checks X11WindowCapture against a live X server: which window lies under the pointer, whether
 * the pointer is on the active window, the window list's stacking order, layers, opacity and
 * process ids, the title bar inset read from window manager and toolkit hints, capturing a covered
 * window with and without a compositing manager, errors once the window or the display is gone,
 * and OCR of a covered window through ScreenOCR. Each test builds its windows with TestDisplay on
 * the server named by DISPLAY, then asks the capture about them. Windows are stacked in the order
 * they are created, the newest on top.
 */
#include "capture/X11WindowCapture.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/RenderedPage.h"
#include "ocr/TesseractRecognizer.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace sayloft {
namespace {

using test::TestDisplay;
using test::WindowOptions;

// Each helper changes one field of the defaults, so the window still has the default process id
// 4242 and so still counts as owned by a process.
WindowOptions unmapped()
{
    WindowOptions o;
    o.mapped = false;
    return o;
}

WindowOptions popupMenu()
{
    WindowOptions o;
    o.overrideRedirect = true;
    return o;
}

WindowOptions withOpacity(double opacity)
{
    WindowOptions o;
    o.opacity = opacity;
    return o;
}

WindowOptions withoutPid()
{
    WindowOptions o;
    o.pid = std::nullopt;
    return o;
}

// Blue is matched exactly by count(), red only loosely, so these two colours tell the windows
// apart in a capture.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

class X11WindowCaptureTest : public ::testing::Test
{
protected:
    // Without the server every test stops here rather than failing on later calls.
    void SetUp() override { ASSERT_TRUE(display.isOpen()); }

    // Captures at the frame's own width and height, so each image pixel is one screen pixel; when
    // the capture fails, the failure is recorded and an empty image comes back.
    RgbaImage captureWhole(std::uint32_t window)
    {
        const auto frame = capture.windowFrame(window);
        EXPECT_TRUE(std::holds_alternative<ScreenRect>(frame));
        const ScreenRect f = std::get<ScreenRect>(frame);
        auto image = capture.captureWindow(window, f, int(f.width()), int(f.height()));
        // The streamed message is built only when the check fails, so std::get on the error
        // alternative runs only then.
        EXPECT_TRUE(std::holds_alternative<RgbaImage>(image)) << toString(std::get<CaptureError>(image));
        return std::holds_alternative<RgbaImage>(image) ? std::get<RgbaImage>(image) : RgbaImage {};
    }

    TestDisplay display { std::getenv("DISPLAY") };
    X11WindowCapture capture;
};

struct PixelCounts
{
    int blue = 0;
    int red = 0;
    int blank = 0;
    int other = 0;
};

// Counts pixels in the half-open box [x0, x1) × [y0, y1) of an RGBA image: blue must be exactly
// opaque (0, 0, 255, 255), red is any strongly red pixel, blank is all four bytes zero, and
// anything else is other.
PixelCounts count(const RgbaImage& image, int x0, int y0, int x1, int y1)
{
    PixelCounts counts;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Rows are width × 4 bytes; for a width of 400, pixel (2, 1) starts at byte (400 + 2)
            // × 4 = 1608.
            const std::uint8_t* p = &image.bytes[(std::size_t(y) * image.width + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 255)
                ++counts.blue;
            else if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                ++counts.red;
            else if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)
                ++counts.blank;
            else
                ++counts.other;
        }
    }
    return counts;
}

TEST_F(X11WindowCaptureTest, WindowUnderThePointerSkipsHiddenPopupAndInvisibleWindows)
{
    // Back spans x 100 to 500 and y 100 to 400; front spans x 300 to 700 and y 200 to 500, so they
    // overlap between x 300 and 500.
    const auto back = display.createWindow(ScreenRect(100, 100, 400, 300), kBlue);
    const auto front = display.createWindow(ScreenRect(300, 200, 400, 300), kRed);
    display.createWindow(ScreenRect(800, 100, 200, 200), kRed, unmapped());
    const auto behindPopup = display.createWindow(ScreenRect(800, 400, 200, 200), kBlue);
    display.createWindow(ScreenRect(850, 450, 50, 50), kRed, popupMenu());
    display.createWindow(ScreenRect(850, 500, 100, 50), kRed, withOpacity(0.0));
    display.createWindow(ScreenRect(1100, 100, 100, 100), kRed, withoutPid());

    struct Case
    {
        int x;
        int y;
        std::optional<std::uint32_t> expected;
    };
    // Rectangles exclude their right and bottom edges: front ends before x 700, so 699 is inside
    // and 700 is not; (499, 399) lies in both windows and belongs to front.
    const Case cases[] = {
        { 150, 150, back }, // only the back window
        { 350, 250, front }, // where they overlap, the one in front
        { 699, 250, front }, { 700, 250, std::nullopt }, // the right edge is outside
        { 499, 399, front }, { 900, 150, std::nullopt }, // an unmapped window is not on screen
        { 860, 460, behindPopup }, // a pop-up menu is passed over
        { 860, 510, behindPopup }, // so is a fully transparent window
        { 1150, 150, std::nullopt }, // a window without an owner process is passed over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        display.movePointer(c.x, c.y);
        // The pointer must come back at exactly the point moved to, as doubles.
        const std::optional<ScreenPoint> pointer = capture.pointerLocation();
        ASSERT_TRUE(pointer);
        EXPECT_EQ(*pointer, (ScreenPoint { double(c.x), double(c.y) }));
        const std::optional<TargetWindow> found = WindowLocator::window(capture, *pointer);
        EXPECT_EQ(found ? std::optional(found->windowID) : std::nullopt, c.expected);
        if (found && found->windowID == front) {
            // The found window carries the default process id and the very rectangle it was
            // created with.
            EXPECT_EQ(*found, (TargetWindow { front, 4242, ScreenRect(300, 200, 400, 300) }));
        }
    }

    // Raising the back window changes the answer where they overlap.
    display.raise(back);
    // After the raise, back is above front, so the overlap point now belongs to back.
    EXPECT_EQ(WindowLocator::window(capture, ScreenPoint { 350, 250 })->windowID, back);
}

// Names `window` (0: none) the active window on the root, as a window manager does.
void setActiveWindow(std::uint32_t window)
{
    // A connection of its own, to the server named by DISPLAY; XSync before closing makes sure the
    // property is set before the test asks.
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    // Xlib takes format-32 property data as an array of long, hence an unsigned long holding the
    // window id.
    const unsigned long value = window;
    XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(x, False);
    XCloseDisplay(x);
}

// The pointer counts as where the user works only inside the active window.
TEST_F(X11WindowCaptureTest, ThePointerIsOnTheActiveWindowOnlyInsideIt)
{
    const auto left = display.createWindow(ScreenRect(100, 100, 300, 300), kBlue);
    const auto right = display.createWindow(ScreenRect(500, 100, 300, 300), kRed);
    const struct
    {
        const char* name;
        std::uint32_t active;
        int x;
        bool expected;
    } cases[] = {
        { "inside the active window", left, 150, true },
        { "inside a window that is not the active one", right, 150, false },
        { "over the root alone", left, 450, false },
        { "no active window", 0, 150, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left covers x 100 to 400 and right x 500 to 800, so x 450 is over the root alone; active
        // 0 names no window.
        setActiveWindow(c.active);
        display.movePointer(c.x, 150);
        EXPECT_EQ(capture.isPointerOnActiveWindow(), c.expected);
    }
    // Clears the property so later tests do not see a stale active window.
    setActiveWindow(0);
}

TEST_F(X11WindowCaptureTest, WindowListIsFrontToBackWithLayersAndAlpha)
{
    // Created in this order, faded ends up frontmost, then popup, then back, and the list must
    // keep that front-to-back order.
    const auto back = display.createWindow(ScreenRect(10, 10, 100, 100), kBlue);
    const auto popup = display.createWindow(ScreenRect(20, 20, 30, 30), kRed, popupMenu());
    const auto faded = display.createWindow(ScreenRect(40, 40, 50, 50), kRed, withOpacity(0.5));

    const std::vector<WindowListEntry> list = capture.windowList();
    auto find = [&](std::uint32_t number) {
        return std::find_if(list.begin(), list.end(), [&](const WindowListEntry& e) { return e.number == number; });
    };
    ASSERT_NE(find(back), list.end());
    ASSERT_NE(find(popup), list.end());
    ASSERT_NE(find(faded), list.end());
    EXPECT_LT(find(faded), find(popup));
    EXPECT_LT(find(popup), find(back));
    EXPECT_EQ(find(popup)->layer, WindowLayer::Popup);
    EXPECT_EQ(find(back)->layer, WindowLayer::Normal);
    // Back was given no opacity, so it reports no alpha at all rather than 1.
    EXPECT_FALSE(find(back)->alpha);
    ASSERT_TRUE(find(faded)->alpha);
    EXPECT_NEAR(*find(faded)->alpha, 0.5, 1e-6);
    EXPECT_EQ(find(back)->bounds, ScreenRect(10, 10, 100, 100));
}

TEST_F(X11WindowCaptureTest, WindowListNamesAProcessOnlyForAProcessId)
{
    struct Case
    {
        const char* name;
        std::optional<std::int64_t> property;
        std::optional<std::int32_t> pid;
    };
    // The property's lowest 32 bits are written; 0 and values from 2^31 up are not positive 32-bit
    // process ids, so they must name no process.
    const Case cases[] = {
        { "a process", 4242, 4242 },
        { "the highest process id", 0x7fffffff, 0x7fffffff },
        { "none", std::nullopt, std::nullopt },
        { "0, which is no process", 0, std::nullopt },
        { "2^31, beyond every process id", 0x80000000LL, std::nullopt },
        { "2^32 - 1", 0xffffffffLL, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOptions options;
        options.pid = c.property;
        // Each case creates and then destroys its own window, so the list holds one window of that
        // case at a time.
        const auto window = display.createWindow(ScreenRect(10, 10, 100, 100), kBlue, options);
        const std::vector<WindowListEntry> list = capture.windowList();
        const auto entry
            = std::find_if(list.begin(), list.end(), [&](const WindowListEntry& e) { return e.number == window; });
        ASSERT_NE(entry, list.end());
        EXPECT_EQ(entry->pid, c.pid);
        display.destroyWindow(window);
    }
}

TEST_F(X11WindowCaptureTest, TitleBarShowsOnlyWhenTheWindowDrawsItsOwn)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned long> frameExtents;
        std::vector<unsigned long> gtkFrameExtents;
        std::vector<unsigned long> motifHints;
        std::optional<double> inset;
    };
    // An absent inset means the title bar is not inside the window; 0 means the window has no
    // title bar of its own; with a toolkit frame, the inset is its top extent (15 here).
    const Case cases[] = {
        { "no window manager, no hints", {}, {}, {}, std::nullopt },
        { "the manager's frame holds the title bar", { 1, 1, 20, 5 }, {}, {}, std::nullopt },
        { "decorations asked for with a title", { 1, 1, 20, 5 }, {}, { 3, 0x3e, 0x7e, 0, 0 }, std::nullopt },
        { "no decorations: the toolkit draws them", { 0, 0, 0, 0 }, {}, { 2, 0, 0, 0, 0 }, 0.0 },
        { "all but the title", {}, {}, { 2, 0, 1 | 8, 0, 0 }, 0.0 },
        { "a border only", {}, {}, { 2, 0, 2, 0, 0 }, 0.0 },
        { "functions only, decorations as usual", {}, {}, { 1, 1, 0, 0, 0 }, std::nullopt },
        { "client-side decorations with a shadow", { 0, 0, 0, 0 }, { 23, 23, 15, 31 }, { 2, 0, 0, 0, 0 }, 15.0 },
        { "a full-screen window the manager leaves bare", { 0, 0, 0, 0 }, {}, {}, std::nullopt },
        // The window is 150 high: a shadow said to be taller ends at its foot.
        { "a shadow taller than the window", { 0, 0, 0, 0 }, { 23, 23, 5000, 31 }, { 2, 0, 0, 0, 0 }, 150.0 },
        { "a shadow of 2^31", {}, { 0, 0, 0x80000000UL, 0 }, {}, 150.0 },
        { "a shadow of 2^32 - 1", {}, { 0, 0, 0xffffffffUL, 0 }, {}, 150.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOptions options;
        options.frameExtents = c.frameExtents;
        options.gtkFrameExtents = c.gtkFrameExtents;
        options.motifHints = c.motifHints;
        // The window is 200 × 150, so every shadow above 150, 2^31 and 2^32 − 1 included, must be
        // cut to 150 rather than wrap to a negative value.
        const auto window = display.createWindow(ScreenRect(60, 60, 200, 150), kBlue, options);
        EXPECT_EQ(capture.titleBarInset(window), c.inset);
        display.destroyWindow(window);
        // Waits until the server has destroyed the window, so the next query meets a window that
        // is really gone.
        display.sync();
        EXPECT_EQ(capture.titleBarInset(window), std::nullopt) << "a window that is gone shows nothing";
    }
}

TEST_F(X11WindowCaptureTest, CaptureHoldsNoPixelOfAWindowInFront)
{
    for (const bool compositing : { false, true }) {
        SCOPED_TRACE(compositing ? "with a compositing manager" : "without a compositing manager");
        // A fresh client on each pass; when it goes out of scope at the end of the pass, its
        // connection closes and the server removes its windows and its compositing selection with
        // it.
        TestDisplay client(std::getenv("DISPLAY"));
        if (compositing)
            client.becomeCompositor();
        const auto back = client.createWindow(ScreenRect(100, 100, 400, 300), kBlue);
        client.createWindow(ScreenRect(300, 200, 400, 300), kRed);
        // The capture must tell whether a compositing manager holds the selection.
        EXPECT_EQ(capture.isCompositing(), compositing);

        // Back is at (100, 100), size 400 × 300; front starts at (300, 200), so it covers image
        // columns 200 to 400 and rows 100 to 300, a 200 × 200 block.
        const RgbaImage image = captureWhole(back);
        ASSERT_EQ(image.width, 400);
        ASSERT_EQ(image.height, 300);
        const PixelCounts all = count(image, 0, 0, 400, 300);
        EXPECT_EQ(all.red, 0);
        // No pixel may come from the red window in front, whatever shows in the covered block.
        EXPECT_EQ(all.other, 0);
        // The covered corner starts at (200, 100) in the image.
        const PixelCounts uncovered = count(image, 0, 0, 200, 300);
        // The uncovered left part is 200 columns by all 300 rows, 60000 pixels.
        EXPECT_EQ(uncovered.blue, 200 * 300);
        const PixelCounts covered = count(image, 200, 100, 400, 300);
        if (compositing)
            EXPECT_EQ(covered.blue, 200 * 200); // the compositor's copy still has it
        else
            EXPECT_EQ(covered.blank, 200 * 200);

        // A part of the window only.
        const auto part = capture.captureWindow(back, ScreenRect(150, 150, 100, 50), 100, 50);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(part));
        EXPECT_EQ(count(std::get<RgbaImage>(part), 0, 0, 100, 50).blue, 100 * 50);
    }
}

TEST_F(X11WindowCaptureTest, WindowThatClosesBeforeCaptureGivesAClearError)
{
    const auto window = display.createWindow(ScreenRect(100, 100, 300, 200), kBlue);
    // The window is found while it exists and destroyed before anything is captured.
    const std::optional<TargetWindow> target = WindowLocator::window(capture, ScreenPoint { 150, 150 });
    ASSERT_TRUE(target);
    display.destroyWindow(window);

    EXPECT_EQ(std::get<CaptureError>(capture.windowFrame(window)), CaptureError::WindowGone);
    EXPECT_EQ(std::get<CaptureError>(capture.captureWindow(window, ScreenRect(100, 100, 300, 200), 300, 200)),
        CaptureError::WindowGone);
    // An id this test never created gets the same error as a destroyed window.
    EXPECT_EQ(std::get<CaptureError>(capture.captureWindow(0x7ffffe, ScreenRect(0, 0, 10, 10), 10, 10)),
        CaptureError::WindowGone);

    FakeLogger logger;
    TesseractRecognizer recognizer;
    ScreenOCR ocr(capture, recognizer, logger, [] { return false; });
    // OCR of the vanished window must fail with a reading error rather than return lines.
    const auto result = QCoro::waitFor(ocr.recognize(*target, std::nullopt, false));
    ASSERT_TRUE(std::holds_alternative<ScreenOCRFailure>(result));
    EXPECT_EQ(std::get<ScreenOCRFailure>(result).readingError(), ReadingError(ReadingError::Kind::CaptureNotAllowed));
    // The connection is still good afterwards.
    EXPECT_TRUE(capture.pointerLocation());
}

TEST(X11WindowCaptureWithoutDisplay, AnswersWithEmptyValuesAndErrors)
{
    // No server answers on display :64999, so lists come back empty and lookups give
    // DisplayUnavailable.
    X11WindowCapture capture(":64999");
    EXPECT_TRUE(capture.windowList().empty());
    EXPECT_FALSE(capture.pointerLocation());
    EXPECT_TRUE(capture.displays().empty());
    EXPECT_EQ(std::get<CaptureError>(capture.windowFrame(1)), CaptureError::DisplayUnavailable);
    EXPECT_EQ(std::get<CaptureError>(capture.captureWindow(1, ScreenRect(0, 0, 10, 10), 10, 10)),
        CaptureError::DisplayUnavailable);
}

TEST_F(X11WindowCaptureTest, RecognisesTheTextOfACoveredWindowWithoutTheTextInFront)
{
    test::PageLayout layout;
    // The page window spans x 100 to 860 and y 100 to 300.
    layout.width = 760;
    layout.height = 200;
    layout.pixelSize = 15;
    layout.margin = 20;
    const QStringList paragraphs
        = test::readParagraphs(QString::fromStdString(test::fixturePath("ocr-images/paragraphs.txt").string()));
    const test::RenderedPage page = test::renderPage(paragraphs, layout);
    const auto textWindow = display.createWindow(ScreenRect(100, 100, 760, 200), page.image);

    test::PageLayout frontLayout = layout;
    frontLayout.width = 300;
    frontLayout.height = 90;
    const test::RenderedPage front = test::renderPage({ QStringLiteral("Quokka zebra walrus") }, frontLayout);
    // The front window spans x 600 to 900 and y 230 to 320, covering the page's lower right corner
    // from x 600 to 860 and y 230 to 300.
    display.createWindow(ScreenRect(600, 230, 300, 90), front.image);

    FakeLogger logger;
    TesseractRecognizer recognizer;
    ScreenOCR ocr(capture, recognizer, logger, [] { return false; });
    // (200, 150) lies in the page window and outside the front one.
    const std::optional<TargetWindow> target = WindowLocator::window(capture, ScreenPoint { 200, 150 });
    ASSERT_TRUE(target);
    ASSERT_EQ(target->windowID, textWindow);
    const auto result = QCoro::waitFor(ocr.recognize(*target, std::nullopt, false));
    ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
    const auto& lines = std::get<std::vector<OCRLine>>(result);
    ASSERT_FALSE(lines.empty());

    QStringList words;
    for (const OCRLine& line : lines) {
        for (const QString& w : QString::fromStdU16String(line.text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words << w;
        // Every line's centre must lie inside the target window's bounds, which shows lines are
        // reported in screen coordinates.
        EXPECT_TRUE(target->bounds.contains({ line.rect.midX(), line.rect.midY() }));
    }
    // Words of the window in front must not be read as part of the covered window.
    EXPECT_FALSE(words.contains(QStringLiteral("Quokka")));
    EXPECT_FALSE(words.contains(QStringLiteral("zebra")));
    // The first line lies wholly outside the covered corner.
    const QStringList firstLine = QString::fromStdU16String(lines.front().text).split(QLatin1Char(' '));
    // The first line is compared with as many words from the start of the page as it holds, and at
    // least 90% must match.
    EXPECT_GE(test::wordAccuracy(page.words.mid(0, firstLine.size()), firstLine), 0.9);
    // Its first word sits where it was drawn: the window's left edge plus the page margin.
    ASSERT_FALSE(lines.front().words.empty());
    EXPECT_EQ(lines.front().words.front().text, u"The");
    // The page is drawn at x 100 with a margin of 20, so the first word must start within 3 pixels
    // of x 120.
    EXPECT_NEAR(lines.front().words.front().rect.minX(), 100 + layout.margin, 3);
}

} // namespace
} // namespace sayloft
