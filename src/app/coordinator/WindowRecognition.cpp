#include "coordinator/WindowRecognition.h"

#include "ReadingOrderEngine.h"
#include "capture/WindowCapture.h"
#include "coordinator/LookupExtractor.h"
#include "extraction/ScreenOCR.h"
#include "extraction/TerminalLines.h"
#include "ocr/LineGeometry.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <variant>

namespace sayloft::WindowRecognition {
namespace {

// A line at the window's bottom edge whose background differs from the content's by this many
// luminance steps (0 to 255) or more is set in a bar of the window's own.
constexpr int kBarContrast = 10;
// A line whose background differs from the content's by this much or more is set in reverse video;
// an editor's tint for the line that holds the cursor stays far below it.
constexpr int kReverseContrast = 96;

// The control frames of the window, read on the selection extractor's queue while the window is
// captured and recognised. The value is awaited when first needed and kept; a failed read counts
// as no frames. finish() must be awaited before the owner returns, so the read never outlives it.
class ControlFrames
{
public:
    ControlFrames(LookupExtractor& ax, const TargetWindow& window)
        : m_task(read(ax, window.pid, window.bounds, m_cancelled))
    {
    }

    QCoro::Task<std::vector<ScreenRect>> value()
    {
        if (!m_value)
            m_value = co_await m_task;
        // A named copy: this QCoro moves out of any other non-const lvalue given to co_return, which
        // left the kept frames empty for the second caller.
        std::vector<ScreenRect> copy = *m_value;
        co_return copy;
    }

    // Cancels a read whose value was never asked for, then waits for it to end.
    QCoro::Task<> finish()
    {
        if (m_value)
            co_return;
        m_cancelled.cancel();
        m_value = co_await m_task;
    }

private:
    static QCoro::Task<std::vector<ScreenRect>> read(
        LookupExtractor& ax, std::int32_t pid, ScreenRect bounds, CancellationFlag cancelled)
    {
        try {
            co_return co_await ax.uiControlFrames(pid, bounds, cancelled);
        } catch (...) {
            co_return std::vector<ScreenRect> {};
        }
    }

    CancellationFlag m_cancelled;
    QCoro::Task<std::vector<ScreenRect>> m_task;
    std::optional<std::vector<ScreenRect>> m_value;
};

ReadingPayload recognisedPayload(
    std::vector<ReadingBlock> blocks, const OCRReadingResult& result, std::optional<std::string> bundleID)
{
    return ReadingPayload { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, std::move(blocks), result.precision,
        result.confidence, false, false, std::move(bundleID) };
}

// Everything after the control-frame read started: the band, then (when the band does not do)
// the larger region.
QCoro::Task<LookupResult> readRegions(TextLookup::Services services, TargetWindow window, ScreenPoint pointer,
    std::optional<std::string> bundleID, Stopwatch watch, ControlFrames& controls,
    std::shared_ptr<const CapturedImage> windowImage, bool pointedColumnOnly)
{
    ReadingOrderEngine::Config config;
    config.pointedColumnOnly = pointedColumnOnly;
    Regions where = regions(window.bounds, pointer);
    if (pointedColumnOnly)
        where.band.reset();
    const std::optional<double> titleBar = titleBarBottom(services.capture, window);
    if (!windowImage) {
        QCoro::Task<CapturedImage> capture = captureRegion(services.ocr, window, where.larger);
        windowImage = std::make_shared<const CapturedImage>(co_await std::move(capture));
        TextLookup::ensureOwnerAlive(services);
    }

    // Tasks are named locals: GCC 12 destroys an argument built inside a co_await expression twice.
    if (where.band) {
        QCoro::Task<std::vector<OCRLine>> recognition
            = recognizeContent(services.ocr, window, windowImage, *where.band);
        const std::vector<OCRLine> lines = co_await std::move(recognition);
        TextLookup::ensureOwnerAlive(services);
        const std::vector<ScreenRect> frames = co_await controls.value();
        const std::vector<OCRLine> cleaned = ReadingOrderEngine::removingInterfaceText(lines, frames, titleBar);
        watch.mark("ocr-band");
        services.cancelled.throwIfCancelled();
        TextLookup::ensureOwnerAlive(services);
        if (ReadingOrderEngine::isSingleColumn(cleaned, config)) {
            const auto read = ReadingOrderEngine::read(cleaned, pointer, config);
            if (const OCRReadingResult* result = std::get_if<OCRReadingResult>(&read)) {
                std::vector<ReadingBlock> kept = blocksBeforeCut(result->blocks, where.cutLine);
                if (!kept.empty()) {
                    watch.mark("reading-order");
                    OCRContinuation rest { window, kept.back().bounds->maxY() + 1, frames, windowImage };
                    co_return LookupResult { recognisedPayload(std::move(kept), *result, std::move(bundleID)),
                        std::move(watch), Continuation(std::move(rest)) };
                }
            }
        }
    }

    QCoro::Task<std::vector<OCRLine>> recognition = recognizeContent(services.ocr, window, windowImage, where.larger);
    const std::vector<OCRLine> lines = co_await std::move(recognition);
    TextLookup::ensureOwnerAlive(services);
    const std::vector<ScreenRect> frames = co_await controls.value();
    const std::vector<OCRLine> cleaned = ReadingOrderEngine::removingInterfaceText(lines, frames, titleBar);
    watch.mark("ocr");
    services.cancelled.throwIfCancelled();
    TextLookup::ensureOwnerAlive(services);
    auto read = ReadingOrderEngine::read(cleaned, pointer, config);
    if (const ReadingError* error = std::get_if<ReadingError>(&read))
        throw *error;
    OCRReadingResult& result = std::get<OCRReadingResult>(read);
    watch.mark("reading-order");
    std::vector<ReadingBlock> blocks = std::move(result.blocks);
    co_return LookupResult { recognisedPayload(std::move(blocks), result, std::move(bundleID)), std::move(watch),
        std::nullopt };
}

} // namespace

Regions regions(const ScreenRect& bounds, ScreenPoint pointer)
{
    Regions r;
    const double bandBottom = std::min(pointer.y + kBandBelow, bounds.maxY());
    if (bounds.maxY() - bandBottom > kMinRemainingBelow) {
        const double top = std::max(pointer.y - kBandAbove, bounds.minY());
        r.band = ScreenRect(bounds.minX(), top, bounds.width(), bandBottom - top);
    }
    const double largerTop = std::max(pointer.y - kLargerAbove, bounds.minY());
    r.larger = ScreenRect(bounds.minX(), largerTop, bounds.width(), bounds.maxY() - largerTop);
    r.cutLine = bandBottom - kCutMargin;
    return r;
}

std::optional<double> titleBarBottom(WindowCapture& capture, const TargetWindow& window)
{
    const std::optional<double> inset = capture.titleBarInset(window.windowID);
    if (!inset)
        return std::nullopt;
    return window.bounds.minY() + *inset + kTitleBarHeight;
}

std::vector<ReadingBlock> blocksBeforeCut(const std::vector<ReadingBlock>& blocks, double cutLine)
{
    std::vector<ReadingBlock> kept;
    for (const ReadingBlock& block : blocks) {
        if (!block.bounds || !(block.bounds->maxY() < cutLine))
            break;
        kept.push_back(block);
    }
    return kept;
}

void throwFailure(const ScreenOCRFailure& failure)
{
    switch (failure.kind()) {
    case ScreenOCRFailure::Kind::Reading:
        throw *failure.readingError();
    case ScreenOCRFailure::Kind::Cancelled:
        throw TaskCancelled();
    case ScreenOCRFailure::Kind::Recognition:
        break;
    }
    throw std::runtime_error("text recognition failed: " + failure.message());
}

namespace {

// The value of a capture or a recognition; its failure thrown as throwFailure does.
template <typename T> T valueOrThrow(ScreenOCRResult<T>&& outcome)
{
    if (const ScreenOCRFailure* failure = std::get_if<ScreenOCRFailure>(&outcome))
        throwFailure(*failure);
    return std::move(std::get<T>(outcome));
}

} // namespace

QCoro::Task<CapturedImage> captureRegion(ScreenOCR& ocr, TargetWindow window, ScreenRect region)
{
    const std::optional<ScreenRect> area = region;
    const CancellationFlag uncancelled;
    co_return valueOrThrow(co_await ocr.capture(window, area, uncancelled));
}

QCoro::Task<std::vector<OCRLine>> recognizeImage(
    ScreenOCR& ocr, RgbaImage image, ScreenRect area, bool fast, TextLayout layout)
{
    co_return valueOrThrow(co_await ocr.recognizeOnWorker(std::move(image), area, fast, layout));
}

std::vector<OCRLine> removingBars(
    std::vector<OCRLine> lines, const RgbaImage& image, ScreenRect area, ScreenRect bounds)
{
    if (image.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return lines;
    const double xScale = image.width / area.width();
    const double yScale = image.height / area.height();
    auto inImage = [&](const ScreenRect& r) {
        return ImageBox { (r.minX() - area.minX()) * xScale, (r.minY() - area.minY()) * yScale, r.width() * xScale,
            r.height() * yScale };
    };
    const int content
        = LineGeometry::inkIn(image, ImageBox { 0, 0, double(image.width), double(image.height) }).background;
    auto followed = [&](const OCRLine& line) {
        return std::any_of(
            lines.begin(), lines.end(), [&](const OCRLine& other) { return other.rect.midY() > line.rect.maxY(); });
    };
    std::vector<OCRLine> kept;
    for (const OCRLine& line : lines) {
        const int contrast = std::abs(LineGeometry::inkIn(image, inImage(line.rect)).background - content);
        const bool atBottom = line.rect.maxY() >= bounds.maxY() - line.rect.height();
        if ((atBottom && contrast >= kBarContrast) || (contrast >= kReverseContrast && !followed(line)))
            continue;
        kept.push_back(line);
    }
    return kept;
}

QCoro::Task<std::vector<OCRLine>> recognizeContent(
    ScreenOCR& ocr, TargetWindow window, std::shared_ptr<const CapturedImage> windowImage, ScreenRect region)
{
    std::optional<CapturedImage> shot;
    if (windowImage)
        shot = ScreenOCR::cut(*windowImage, region);
    if (!shot)
        shot = co_await captureRegion(ocr, window, region);
    // A named task: GCC 12 destroys an argument built inside a co_await expression twice.
    QCoro::Task<std::vector<OCRLine>> recognition = recognizeImage(ocr, shot->image, shot->area, false);
    std::vector<OCRLine> lines = co_await std::move(recognition);
    lines = removingBars(std::move(lines), shot->image, shot->area, window.bounds);
    lines = TerminalLines::mendingPunctuation(std::move(lines), shot->image, shot->area);
    // A terminal's rows, where its wrap split a word in two, read as one text again.
    co_return TerminalLines::joiningWrappedWords(std::move(lines), window.bounds);
}

QCoro::Task<std::vector<ReadingBlock>> readRest(ScreenOCR& ocr, WindowCapture& capture, OCRContinuation rest)
{
    // Less than this much window left below the band holds no line worth a capture.
    constexpr double kMinHeight = 8;
    constexpr double kOverlap = 2; // a block may start this much above the band's edge
    const ScreenRect& bounds = rest.window.bounds;
    const ScreenRect region(bounds.minX(), rest.top, bounds.width(), bounds.maxY() - rest.top);
    std::vector<ReadingBlock> more;
    if (!(region.height() > kMinHeight))
        co_return more;
    const std::optional<double> titleBar = titleBarBottom(capture, rest.window);
    QCoro::Task<std::vector<OCRLine>> recognition = recognizeContent(ocr, rest.window, rest.image, region);
    const std::vector<OCRLine> lines = co_await std::move(recognition);
    const std::vector<OCRLine> cleaned = ReadingOrderEngine::removingInterfaceText(lines, rest.controls, titleBar);
    for (ReadingBlock& block : ReadingOrderEngine::orderedBlocks(cleaned)) {
        const double top = block.bounds ? block.bounds->minY() : 0;
        if (top >= rest.top - kOverlap)
            more.push_back(std::move(block));
    }
    co_return more;
}

QCoro::Task<LookupResult> recognize(TextLookup::Services services, TargetWindow window, ScreenPoint pointer,
    std::optional<std::string> bundleID, Stopwatch watch, std::shared_ptr<const CapturedImage> windowImage,
    bool pointedColumnOnly)
{
    // A focused password field anywhere in the application: nothing of its window is captured.
    const bool secure = co_await services.ax.isFocusSecure(window.pid);
    TextLookup::ensureOwnerAlive(services);
    if (secure)
        throw ReadingError(ReadingError::Kind::SecureField);

    ControlFrames controls(services.ax, window);
    // The control-frame read ends before the lookup does, whichever way it ends; awaiting is not
    // allowed inside a handler, so a failure is kept and rethrown afterwards.
    std::optional<LookupResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<LookupResult> reading = readRegions(services, window, pointer, std::move(bundleID),
            std::move(watch), controls, std::move(windowImage), pointedColumnOnly);
        result = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await controls.finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace sayloft::WindowRecognition
