#include "extraction/ScreenOCR.h"
#include "capture/FakeWindowCapture.h"
#include "log/FakeLogger.h"
#include "ocr/FakeTextRecognizer.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace sayloft {
namespace {

WindowListEntry entry(std::uint32_t number, ScreenRect bounds, std::optional<std::int32_t> pid = 10,
    WindowLayer layer = WindowLayer::Normal, std::optional<double> alpha = std::nullopt)
{
    return { number, pid, bounds, layer, alpha };
}

TEST(WindowLocatorTest, TakesTheFrontmostOrdinaryVisibleWindowUnderThePoint)
{
    const ScreenRect bounds(100, 100, 200, 100);
    const WindowListEntry behind = entry(1, bounds);
    struct Case
    {
        const char* name;
        WindowListEntry front;
        ScreenPoint point;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        { "ordinary window in front", entry(2, bounds), { 150, 150 }, 2 },
        { "alpha 0.005 is passed over", entry(2, bounds, 10, WindowLayer::Normal, 0.005), { 150, 150 }, 1 },
        { "alpha 0.01 is passed over", entry(2, bounds, 10, WindowLayer::Normal, 0.01), { 150, 150 }, 1 },
        { "alpha 0.02 counts", entry(2, bounds, 10, WindowLayer::Normal, 0.02), { 150, 150 }, 2 },
        { "a dock is passed over", entry(2, bounds, 10, WindowLayer::Dock), { 150, 150 }, 1 },
        { "a pop-up is passed over", entry(2, bounds, 10, WindowLayer::Popup), { 150, 150 }, 1 },
        { "no owner process", entry(2, bounds, std::nullopt), { 150, 150 }, 1 },
        { "right edge is outside", entry(2, bounds), { 300, 150 }, std::nullopt },
        { "bottom edge is outside", entry(2, bounds), { 150, 200 }, std::nullopt },
        { "top-left corner is inside", entry(2, bounds), { 100, 100 }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = WindowLocator::window(std::vector { c.front, behind }, c.point);
        EXPECT_EQ(found ? std::optional(found->windowID) : std::nullopt, c.expected);
    }
    EXPECT_EQ(
        WindowLocator::window(std::vector { entry(5, bounds, 77) }, { 150, 150 }), (TargetWindow { 5, 77, bounds }));
}

class ScreenOCRTest : public ::testing::Test
{
protected:
    ScreenOCRTest() { capture.setWindows({ entry(kWindow, ScreenRect(100, 100, 400, 300)) }); }

    template <typename T> static ScreenOCRFailure failure(const ScreenOCRResult<T>& result)
    {
        EXPECT_TRUE(std::holds_alternative<ScreenOCRFailure>(result));
        return std::holds_alternative<ScreenOCRFailure>(result) ? std::get<ScreenOCRFailure>(result)
                                                                : ScreenOCRFailure::cancelled();
    }

    static constexpr std::uint32_t kWindow = 9;
    const TargetWindow target { kWindow, 10, ScreenRect(100, 100, 400, 300) };
    FakeWindowCapture capture;
    FakeTextRecognizer recognizer;
    FakeLogger logger;
    bool devLog = false;
    std::vector<std::string> preferred { "en-US" };
    ScreenOCR ocr { capture, recognizer, logger, [this] { return devLog; }, [this] { return preferred; } };
};

TEST_F(ScreenOCRTest, CaptureCutsTheRegionToTheWindowAndTheDisplay)
{
    const ReadingError nothing(ReadingError::Kind::OcrFoundNothing);
    struct Case
    {
        const char* name;
        std::optional<ScreenRect> region;
        std::optional<ScreenRect> area; // nothing: fails with ocrFoundNothing
    };
    const Case cases[] = {
        { "whole window", std::nullopt, ScreenRect(100, 100, 400, 300) },
        { "region partly outside", ScreenRect(50, 350, 200, 100), ScreenRect(100, 350, 150, 50) },
        { "region wholly outside", ScreenRect(600, 600, 50, 50), std::nullopt },
        { "7.9 points high", ScreenRect(100, 100, 100, 7.9), std::nullopt },
        { "8 points high", ScreenRect(100, 100, 100, 8), ScreenRect(100, 100, 100, 8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = QCoro::waitFor(ocr.capture(target, c.region));
        if (!c.area) {
            EXPECT_EQ(failure(result).readingError(), nothing);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CapturedImage>(result));
        EXPECT_EQ(std::get<CapturedImage>(result).area, *c.area);
        EXPECT_EQ(std::get<CapturedImage>(result).image.width, int(std::round(c.area->width())));
    }
}

TEST_F(ScreenOCRTest, CaptureUsesTheDisplayHoldingTheMiddleAndItsScale)
{
    // The window straddles two displays; its middle lies on the second, at scale 2.
    capture.setDisplays(
        { DisplayInfo { ScreenRect(0, 0, 1000, 800), 1.0f }, DisplayInfo { ScreenRect(1000, 0, 1000, 800), 2.0f } });
    capture.setWindows({ entry(kWindow, ScreenRect(900, 100, 400, 300)) });
    const auto whole = QCoro::waitFor(ocr.capture(TargetWindow { kWindow, 10, ScreenRect(900, 100, 400, 300) }, {}));
    ASSERT_TRUE(std::holds_alternative<CapturedImage>(whole));
    EXPECT_EQ(std::get<CapturedImage>(whole).area, ScreenRect(1000, 100, 300, 300));

    // 100.25 points at scale 2 give 201 pixels (200.5 rounds away from zero).
    const auto part = QCoro::waitFor(ocr.capture(target, ScreenRect(1100, 100, 100.25, 50)));
    ASSERT_TRUE(std::holds_alternative<CapturedImage>(part));
    EXPECT_EQ(capture.captureCalls().back(),
        (FakeWindowCapture::CaptureCall { kWindow, ScreenRect(1100, 100, 100.25, 50), 201, 100 }));
}

TEST_F(ScreenOCRTest, CaptureFailuresBecomeReadingErrors)
{
    enum class Advice { None, Some };
    struct Case
    {
        const char* name;
        std::function<void(FakeWindowCapture&)> script;
        ReadingError::Kind expected;
        Advice advice = Advice::None; // whether the message tells how to allow capture later
    };
    const Case cases[] = {
        { "window closed since it was located", [](FakeWindowCapture& c) { c.setFrame(kWindow, std::nullopt); },
            ReadingError::Kind::CaptureNotAllowed },
        { "window closes during the capture", [](FakeWindowCapture& c) { c.failNextCapture(CaptureError::WindowGone); },
            ReadingError::Kind::CaptureNotAllowed },
        { "no display", [](FakeWindowCapture& c) { c.setDisplayAvailable(false); },
            ReadingError::Kind::CaptureNotAllowed },
        { "no display holds the window", [](FakeWindowCapture& c) { c.setDisplays({}); },
            ReadingError::Kind::CaptureNotAllowed },
        { "capture refused", [](FakeWindowCapture& c) { c.failNextCapture(CaptureError::PermissionDenied); },
            ReadingError::Kind::ScreenCapturePermissionNeeded },
        { "no permission", [](FakeWindowCapture& c) { c.setCapturePermission(false); },
            ReadingError::Kind::ScreenCapturePermissionNeeded },
        { "the desktop offers no capture",
            [](FakeWindowCapture& c) { c.failNextCapture(CaptureError::NoCaptureService); },
            ReadingError::Kind::ScreenCaptureUnavailable },
        { "the user declined the desktop's dialog",
            [](FakeWindowCapture& c) { c.failNextCapture(CaptureError::Refused); },
            ReadingError::Kind::ScreenCaptureRefused, Advice::Some },
        { "the desktop's dialog went unanswered",
            [](FakeWindowCapture& c) { c.failNextCapture(CaptureError::NotAllowed); },
            ReadingError::Kind::ScreenCaptureRefused },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowCapture fresh;
        fresh.setWindows({ entry(kWindow, ScreenRect(100, 100, 400, 300)) });
        c.script(fresh);
        ScreenOCR screen(
            fresh, recognizer, logger, [] { return false; }, {}, DesktopKind::Gnome);
        const auto result = QCoro::waitFor(screen.recognize(target, std::nullopt, false));
        const std::optional<ReadingError> error = failure(result).readingError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.expected);
        EXPECT_EQ(error->detail().empty(), c.advice == Advice::None) << error->userMessage();
    }
    EXPECT_TRUE(recognizer.calls().empty());
}

TEST_F(ScreenOCRTest, CancelledCaptureDropsTheImageAndLogsOnlyWithTheDeveloperSwitch)
{
    CancellationFlag cancelled;
    cancelled.cancel();
    const auto result = QCoro::waitFor(ocr.recognize(target, std::nullopt, true, {}, cancelled));
    EXPECT_EQ(failure(result).kind(), ScreenOCRFailure::Kind::Cancelled);
    EXPECT_TRUE(recognizer.calls().empty());
    EXPECT_TRUE(logger.lines().empty());

    devLog = true;
    QCoro::waitFor(ocr.capture(target, ScreenRect(150, 120, 100, 50)));
    EXPECT_EQ(logger.messages("ocr"),
        (std::vector<std::string> {
            "capture: window={{100, 100}, {400, 300}} display={{0, 0}, {1920, 1080}} area={{150, 120}, {100, 50}}",
            "capture: image 100x50 px, sourceRect={{150, 120}, {100, 50}}",
        }));
}

TEST_F(ScreenOCRTest, RecognitionRunsOnAWorkerAndMapsBoxesIntoTheCapturedArea)
{
    // "😀 Hi" in a 400 × 300 image: the emoji takes two UTF-16 units.
    recognizer.setLines({ RecognizedLine { u"😀 Hi", ImageBox { 0, 0, 400, 300 }, 0.75f,
        { RecognizedWord { u"Hi", ImageBox { 200, 150, 40, 30 }, Utf16Range { 3, 2 } } } } });
    std::vector<ScreenRect> kept;
    const auto result = QCoro::waitFor(
        ocr.recognize(target, std::nullopt, true, [&](const RgbaImage&, ScreenRect area) { kept.push_back(area); }));
    ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
    const std::vector<OCRLine> expected { OCRLine { u"😀 Hi", ScreenRect(100, 100, 400, 300), 0.75f,
        { OCRWord { u"Hi", ScreenRect(300, 250, 40, 30), Utf16Range { 3, 2 } } } } };
    EXPECT_EQ(std::get<std::vector<OCRLine>>(result), expected);
    EXPECT_EQ(kept, std::vector { ScreenRect(100, 100, 400, 300) });
    EXPECT_EQ(recognizer.calls(),
        (std::vector { FakeTextRecognizer::Call { 400, 300, RecognitionLevel::Fast, { "en-US" }, false } }));
}

TEST_F(ScreenOCRTest, BoxesLandOnWholePointsOrThousandthsWithoutRoundingNoise)
{
    // Pixel edges that a trip through the image's unit square turned into 56.99999999999999 and
    // 144.99999999999997; at a scale of 201 pixels to 100.25 points, thousandths of a point.
    struct Case
    {
        const char* name;
        ScreenRect area;
        int pixelWidth;
        int pixelHeight;
        ImageBox box;
        ScreenRect expected;
    };
    const Case cases[] = {
        { "one pixel a point", ScreenRect(100, 100, 400, 300), 400, 300, ImageBox { 7, 283, 57, 15 },
            ScreenRect(107, 383, 57, 15) },
        { "one pixel a point, lower", ScreenRect(100, 100, 400, 300), 400, 300, ImageBox { 123, 45, 67, 89 },
            ScreenRect(223, 145, 67, 89) },
        { "two pixels a point", ScreenRect(100, 100, 200, 150), 400, 300, ImageBox { 7, 283, 57, 15 },
            ScreenRect(103.5, 241.5, 28.5, 7.5) },
        { "uneven scale", ScreenRect(0, 0, 100.25, 50), 201, 100, ImageBox { 7, 10, 57, 15 },
            ScreenRect(3.491, 5, 28.429, 7.5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recognizer.setLines({ RecognizedLine { u"Hi", c.box, 0.9f, { RecognizedWord { u"Hi", c.box, { 0, 2 } } } } });
        const RgbaImage image { c.pixelWidth, c.pixelHeight,
            std::vector<std::uint8_t>(std::size_t(c.pixelWidth) * std::size_t(c.pixelHeight) * 4, 255) };
        const auto result = ocr.recognizeText(image, c.area, false);
        ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
        const auto& lines = std::get<std::vector<OCRLine>>(result);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rect, c.expected);
        ASSERT_EQ(lines[0].words.size(), 1u);
        EXPECT_EQ(lines[0].words[0].rect, c.expected);
    }
}

TEST_F(ScreenOCRTest, RecognitionSplitsTheImageBetweenLinesAndMergesTheStripsInOrder)
{
    // A 400 × 300 window with a "line" every 20 rows: one strip per worker, cut in a gap.
    RgbaImage page { 400, 300, std::vector<std::uint8_t>(400 * 300 * 4, 255) };
    for (int top = 10; top + 12 <= 290; top += 20) {
        for (int y = top; y < top + 12; ++y) {
            for (int x = 20; x < 380; x += 5)
                std::fill_n(page.bytes.begin() + (y * 400 + x) * 4, 8, std::uint8_t(0));
        }
    }
    capture.setWindowImage(kWindow, page);
    recognizer.setLines({ RecognizedLine { u"😀 Hi", ImageBox { 20, 10, 100, 12 }, 0.75f,
        { RecognizedWord { u"Hi", ImageBox { 60, 10, 20, 12 }, Utf16Range { 3, 2 } } } } });

    const auto result = QCoro::waitFor(ocr.recognize(target, std::nullopt, false));
    ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
    const std::vector<FakeTextRecognizer::Call> calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].width, 400);
    EXPECT_FALSE(calls[0].onMainThread || calls[1].onMainThread);

    // The fake answers the same line for each strip. Each strip has the same number of blank rows
    // added where it was cut; the second strip's image starts that many rows above the cut, so its
    // line lies that much higher. The strips are recognised in parallel, so the calls may come in
    // either order; the lines may not.
    const auto& lines = std::get<std::vector<OCRLine>>(result);
    ASSERT_EQ(lines.size(), 2u);
    const int padding = (calls[0].height + calls[1].height - 300) / 2;
    EXPECT_GT(padding, 0);
    const int cut = static_cast<int>(lines[1].rect.minY() - 110) + padding;
    EXPECT_EQ(
        (std::multiset { calls[0].height, calls[1].height }), (std::multiset { cut + padding, 300 - cut + padding }));
    EXPECT_GE((cut - 10) % 20, 12) << "cut through a line at row " << cut;
    auto line = [](double top) {
        return OCRLine { u"😀 Hi", ScreenRect(120, 100 + top, 100, 12), 0.75f,
            { OCRWord { u"Hi", ScreenRect(160, 100 + top, 20, 12), Utf16Range { 3, 2 } } } };
    };
    EXPECT_EQ(lines, (std::vector { line(10), line(cut - padding + 10) }));

    recognizer.setError(std::string("engine broke"));
    const auto broken = QCoro::waitFor(ocr.recognize(target, std::nullopt, false));
    EXPECT_EQ(failure(broken), ScreenOCRFailure::recognition("engine broke"));
}

// An image recognised on a worker is taken as a page unless the caller says it holds a block of
// lines; every strip of it is taken the same way.
TEST_F(ScreenOCRTest, RecognitionOnAWorkerTakesTheLayoutItIsGiven)
{
    // Lines every 20 rows, as in the strips' test: two strips.
    RgbaImage lines { 400, 300, std::vector<std::uint8_t>(400 * 300 * 4, 255) };
    for (int top = 10; top + 12 <= 290; top += 20) {
        for (int y = top; y < top + 12; ++y) {
            for (int x = 20; x < 380; x += 5)
                std::fill_n(lines.bytes.begin() + (y * 400 + x) * 4, 8, std::uint8_t(0));
        }
    }
    const std::optional<TextLayout> asked[] = { std::nullopt, TextLayout::Page, TextLayout::Block };
    for (const std::optional<TextLayout>& layout : asked) {
        SCOPED_TRACE(layout == TextLayout::Block ? "block" : "page");
        const std::size_t before = recognizer.calls().size();
        const auto result
            = QCoro::waitFor(layout ? ocr.recognizeOnWorker(lines, ScreenRect(0, 0, 400, 300), false, *layout)
                                    : ocr.recognizeOnWorker(lines, ScreenRect(0, 0, 400, 300), false));
        ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
        const std::vector<FakeTextRecognizer::Call> calls = recognizer.calls();
        ASSERT_EQ(calls.size(), before + 2);
        for (std::size_t i = before; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].layout, layout.value_or(TextLayout::Page));
    }
}

// Each worker thread gets its engine ready once, off the main thread, and recognises nothing.
TEST_F(ScreenOCRTest, PrepareReadiesTheRecogniserOnEveryWorkerThread)
{
    ocr.prepare();
    // A bound for a hang only.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recognizer.preparedThreads().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(recognizer.preparedThreads().size(), 2u);
    const std::vector<std::thread::id> threads = recognizer.preparedThreads();
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_NE(threads[1], std::this_thread::get_id());
    EXPECT_TRUE(recognizer.calls().empty());
}

TEST_F(ScreenOCRTest, RecognitionLanguagesFollowThePreferenceOrderByExactMatch)
{
    EXPECT_EQ(ScreenOCR::recognitionLanguages({ "en-US", "fr-FR", "de" }, { "fr-FR", "en-US" }),
        (std::vector<std::string> { "en-US", "fr-FR" }));
    EXPECT_TRUE(ScreenOCR::recognitionLanguages({ "en" }, { "en-US" }).empty());

    preferred = { "en" };
    QCoro::waitFor(ocr.recognize(target, std::nullopt, false));
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_TRUE(recognizer.calls().front().languages.empty()); // the recogniser chooses
}

TEST_F(ScreenOCRTest, RecognitionWithPixelsIsAccurateAndReturnsTheSameImage)
{
    recognizer.setLines({ RecognizedLine { u"Hello", ImageBox { 0, 0, 10, 10 }, 0.9f, {} } });
    const auto result = QCoro::waitFor(ocr.recognizeWithPixels(target, ScreenRect(100, 100, 3, 2)));
    // A region under 8 points finds nothing before anything is recognised.
    EXPECT_EQ(failure(result).readingError(), ReadingError(ReadingError::Kind::OcrFoundNothing));

    const auto full = QCoro::waitFor(ocr.recognizeWithPixels(target, std::nullopt));
    ASSERT_TRUE(std::holds_alternative<LinesWithPixels>(full));
    const LinesWithPixels& value = std::get<LinesWithPixels>(full);
    EXPECT_EQ(value.lines.size(), 1u);
    EXPECT_EQ(value.pixels.width, 400);
    EXPECT_EQ(value.pixels.height, 300);
    EXPECT_EQ(value.pixels.area, target.bounds);
    EXPECT_TRUE(value.pixels.isConsistent());
    EXPECT_EQ(recognizer.calls().back().level, RecognitionLevel::Accurate);

    recognizer.setError(std::string("engine broke"));
    const auto broken = QCoro::waitFor(ocr.recognizeWithPixels(target, std::nullopt));
    EXPECT_EQ(failure(broken), ScreenOCRFailure::recognition("engine broke"));
}

// A region cut from an image at two pixels a point: whole pixels, the area they show, and only what
// the image holds.
TEST(ScreenOCRCutTest, CutsWholePixelsOfTheRegionThatTheImageShows)
{
    RgbaImage image { 200, 100, std::vector<std::uint8_t>(200 * 100 * 4, 0) };
    for (int y = 0; y < image.height; ++y)
        image.bytes[std::size_t(y) * 200 * 4] = std::uint8_t(y); // the row's number in its first red byte
    const CapturedImage shot { image, ScreenRect(10, 20, 100, 50) };
    const struct
    {
        const char* name;
        ScreenRect region;
        std::optional<ScreenRect> area;
        int firstRow = 0;
    } cases[] = {
        { "inside, on whole points", ScreenRect(10, 30, 100, 20), ScreenRect(10, 30, 100, 20), 20 },
        { "half points widen to whole pixels", ScreenRect(10, 30.25, 100, 20), ScreenRect(10, 30, 100, 20.5), 20 },
        { "reaching past the bottom", ScreenRect(10, 60, 100, 40), ScreenRect(10, 60, 100, 10), 80 },
        { "too little of it in the image", ScreenRect(10, 66, 100, 40), std::nullopt },
        { "beside the image", ScreenRect(200, 20, 100, 50), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CapturedImage> part = ScreenOCR::cut(shot, c.region);
        ASSERT_EQ(part.has_value(), c.area.has_value());
        if (!part)
            continue;
        EXPECT_EQ(part->area, *c.area);
        EXPECT_EQ(part->image.width, int(c.area->width() * 2));
        EXPECT_EQ(part->image.height, int(c.area->height() * 2));
        EXPECT_EQ(part->image.bytes[0], c.firstRow);
    }
}

TEST(ScreenOCRPixelBufferTest, HoldsFourBytesAPixelRowByRow)
{
    const RgbaImage white { 3, 2, std::vector<std::uint8_t>(24, 255) };
    const auto buffer = ScreenOCR::pixelBuffer(white, ScreenRect(10, 20, 3, 2));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->bytes.size(), 24u);
    EXPECT_EQ(buffer->bytes, std::vector<std::uint8_t>(24, 255));
    EXPECT_EQ(buffer->area, ScreenRect(10, 20, 3, 2));
    EXPECT_FALSE(ScreenOCR::pixelBuffer(RgbaImage { 3, 2, std::vector<std::uint8_t>(5, 0) }, ScreenRect(0, 0, 3, 2)));
}

} // namespace
} // namespace sayloft
