#include "ScreenOCR.h"

#include "AppIdentity.h"
#include "capture/WindowCapture.h"
#include "log/Logger.h"
#include "ocr/TextRecognizer.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLocale>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sayloft {
namespace {

// Entries with an alpha at or below this are invisible and passed over.
constexpr double kInvisibleAlpha = 0.01;
// A capture area narrower or lower than this many points holds no readable text.
constexpr double kMinimumCaptureSide = 8.0;
// Recognitions that may run at once; each worker thread keeps its own recognition engine.
constexpr int kRecognitionThreads = 2;

// The common part of two rectangles; an empty intersection has width and height 0.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b)
{
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    if (!(x1 > x0) || !(y1 > y0))
        return ScreenRect(x0, y0, 0, 0);
    return ScreenRect(x0, y0, x1 - x0, y1 - y0);
}

bool intersects(const ScreenRect& a, const ScreenRect& b)
{
    const ScreenRect common = intersection(a, b);
    return common.width() > 0 && common.height() > 0;
}

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// A rectangle as origin and size.
std::string describe(const ScreenRect& r)
{
    return "{{" + number(r.minX()) + ", " + number(r.minY()) + "}, {" + number(r.width()) + ", " + number(r.height())
        + "}}";
}

// Pixel size of `points` at a display scale, rounded half away from zero, saturating.
int pixels(double points, float scale)
{
    const double value = std::round(points * static_cast<double>(scale));
    if (!std::isfinite(value) || value < 0)
        return 0;
    return int(std::min(value, 1.0e6));
}

// A recogniser box in image pixels as a box in the captured area's screen points.
ScreenRect toScreen(const ImageBox& box, const RgbaImage& image, const ScreenRect& area)
{
    const double w = image.width;
    const double h = image.height;
    const ScreenRect normalized(box.x / w, 1.0 - (box.y + box.height) / h, box.width / w, box.height / h);
    return GeometryMapper::screenRect(normalized, area);
}

std::vector<std::string> systemLanguages()
{
    std::vector<std::string> languages;
    for (const QString& name : QLocale::system().uiLanguages())
        languages.push_back(name.toStdString());
    return languages;
}

} // namespace

std::optional<ReadingError> ScreenOCRFailure::readingError() const
{
    if (m_kind != Kind::Reading)
        return std::nullopt;
    return m_error;
}

namespace WindowLocator {

std::optional<TargetWindow> window(const std::vector<WindowListEntry>& windows, ScreenPoint point)
{
    for (const WindowListEntry& entry : windows) {
        if (entry.layer != WindowLayer::Normal || !entry.pid)
            continue;
        if (entry.alpha && *entry.alpha <= kInvisibleAlpha)
            continue;
        if (entry.bounds.contains(point))
            return TargetWindow { entry.number, *entry.pid, entry.bounds };
    }
    return std::nullopt;
}

std::optional<TargetWindow> window(WindowCapture& capture, ScreenPoint point)
{
    return window(capture.windowList(), point);
}

} // namespace WindowLocator

ScreenOCR::ScreenOCR(WindowCapture& capture, TextRecognizer& recognizer, Logger& logger,
    std::function<bool()> devLogExcerpts, std::function<std::vector<std::string>()> preferredLanguages)
    : m_capture(capture)
    , m_recognizer(recognizer)
    , m_logger(logger)
    , m_devLogExcerpts(std::move(devLogExcerpts))
    , m_preferredLanguages(preferredLanguages ? std::move(preferredLanguages) : systemLanguages)
{
    m_pool.setMaxThreadCount(kRecognitionThreads);
    // Worker threads stay, so the recogniser's per-thread engines are made once.
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(QStringLiteral("ScreenOCR"));
}

ScreenOCR::~ScreenOCR()
{
    m_pool.waitForDone();
}

QCoro::Task<ScreenOCRResult<CapturedImage>> ScreenOCR::capture(
    TargetWindow window, std::optional<ScreenRect> region, CancellationFlag cancelled)
{
    const bool logExcerpts = m_devLogExcerpts && m_devLogExcerpts();
    if (!m_capture.hasCapturePermission())
        co_return ScreenOCRFailure::reading(ReadingError::Kind::ScreenCapturePermissionNeeded);

    // The window as the window system has it now, not as it was when it was located.
    const std::variant<ScreenRect, CaptureError> frameOrError = m_capture.windowFrame(window.windowID);
    if (const CaptureError* error = std::get_if<CaptureError>(&frameOrError)) {
        co_return ScreenOCRFailure::reading(*error == CaptureError::PermissionDenied
                ? ReadingError::Kind::ScreenCapturePermissionNeeded
                : ReadingError::Kind::CaptureNotAllowed);
    }
    const ScreenRect frame = std::get<ScreenRect>(frameOrError);
    const ScreenRect requested = intersection(region.value_or(frame), frame);

    // The display that holds the middle of the requested area, else the first one it touches.
    const std::vector<DisplayInfo> displays = m_capture.displays();
    const ScreenPoint centre { requested.midX(), requested.midY() };
    auto display = std::find_if(
        displays.begin(), displays.end(), [&](const DisplayInfo& d) { return d.frame.contains(centre); });
    if (display == displays.end()) {
        display = std::find_if(
            displays.begin(), displays.end(), [&](const DisplayInfo& d) { return intersects(d.frame, requested); });
    }
    if (display == displays.end())
        co_return ScreenOCRFailure::reading(ReadingError::Kind::CaptureNotAllowed);

    const ScreenRect area = intersection(display->frame, requested);
    if (area.width() < kMinimumCaptureSide || area.height() < kMinimumCaptureSide)
        co_return ScreenOCRFailure::reading(ReadingError::Kind::OcrFoundNothing);
    if (logExcerpts) {
        m_logger.notice(LogCategory::kOcr,
            "capture: window=" + describe(frame) + " display=" + describe(display->frame) + " area=" + describe(area));
    }

    const ScreenRect sourceRect(
        area.minX() - display->frame.minX(), area.minY() - display->frame.minY(), area.width(), area.height());
    const int width = pixels(area.width(), display->scale);
    const int height = pixels(area.height(), display->scale);
    std::variant<RgbaImage, CaptureError> imageOrError = m_capture.captureWindow(window.windowID, area, width, height);
    if (const CaptureError* error = std::get_if<CaptureError>(&imageOrError)) {
        co_return ScreenOCRFailure::reading(*error == CaptureError::PermissionDenied
                ? ReadingError::Kind::ScreenCapturePermissionNeeded
                : ReadingError::Kind::CaptureNotAllowed);
    }
    RgbaImage image = std::move(std::get<RgbaImage>(imageOrError));
    if (logExcerpts) {
        m_logger.notice(LogCategory::kOcr,
            "capture: image " + std::to_string(image.width) + "x" + std::to_string(image.height)
                + " px, sourceRect=" + describe(sourceRect));
    }
    if (cancelled && cancelled->load())
        co_return ScreenOCRFailure::cancelled();
    co_return CapturedImage { std::move(image), area };
}

std::vector<std::string> ScreenOCR::recognitionLanguages(
    const std::vector<std::string>& preferred, const std::vector<std::string>& supported)
{
    std::vector<std::string> chosen;
    for (const std::string& language : preferred) {
        if (std::find(supported.begin(), supported.end(), language) != supported.end()
            && std::find(chosen.begin(), chosen.end(), language) == chosen.end())
            chosen.push_back(language);
    }
    return chosen;
}

ScreenOCRResult<std::vector<OCRLine>> ScreenOCR::recognizeText(const RgbaImage& image, ScreenRect area, bool fast)
{
    RecognitionRequest request;
    request.level = fast ? RecognitionLevel::Fast : RecognitionLevel::Accurate;
    request.languages = recognitionLanguages(m_preferredLanguages(), m_recognizer.supportedLanguages(request.level));

    std::variant<std::vector<RecognizedLine>, std::string> outcome = m_recognizer.recognize(image, request);
    if (const std::string* error = std::get_if<std::string>(&outcome))
        return ScreenOCRFailure::recognition(*error);

    std::vector<OCRLine> lines;
    for (RecognizedLine& recognized : std::get<std::vector<RecognizedLine>>(outcome)) {
        OCRLine line;
        line.rect = toScreen(recognized.box, image, area);
        line.confidence = recognized.confidence;
        for (RecognizedWord& word : recognized.words)
            line.words.push_back({ std::move(word.text), toScreen(word.box, image, area), word.range });
        line.text = std::move(recognized.text);
        lines.push_back(std::move(line));
    }
    return lines;
}

QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> ScreenOCR::recognizeOnWorker(
    RgbaImage image, ScreenRect area, bool fast)
{
    using Result = ScreenOCRResult<std::vector<OCRLine>>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The pool is ours and waited for on destruction, so `this` outlives the job.
    m_pool.start([this, promise, image = std::move(image), area, fast] {
        promise->addResult(recognizeText(image, area, fast));
        promise->finish();
    });
    // Nothing of `this` is touched once the recognition has been awaited.
    co_return co_await future;
}

QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> ScreenOCR::recognize(
    TargetWindow window, std::optional<ScreenRect> region, bool fast, KeepImage keepImage, CancellationFlag cancelled)
{
    ScreenOCRResult<CapturedImage> captured = co_await capture(window, region, std::move(cancelled));
    if (ScreenOCRFailure* failure = std::get_if<ScreenOCRFailure>(&captured))
        co_return *failure;
    CapturedImage& shot = std::get<CapturedImage>(captured);
    if (keepImage)
        keepImage(shot.image, shot.area);
    co_return co_await recognizeOnWorker(std::move(shot.image), shot.area, fast);
}

QCoro::Task<ScreenOCRResult<LinesWithPixels>> ScreenOCR::recognizeWithPixels(
    TargetWindow window, std::optional<ScreenRect> region, CancellationFlag cancelled)
{
    ScreenOCRResult<CapturedImage> captured = co_await capture(window, region, std::move(cancelled));
    if (ScreenOCRFailure* failure = std::get_if<ScreenOCRFailure>(&captured))
        co_return *failure;
    CapturedImage& shot = std::get<CapturedImage>(captured);
    // The recognition gets its own copy; the pixels stay here for the buffer.
    ScreenOCRResult<std::vector<OCRLine>> lines = co_await recognizeOnWorker(shot.image, shot.area, false);
    if (ScreenOCRFailure* failure = std::get_if<ScreenOCRFailure>(&lines))
        co_return *failure;
    std::optional<PixelBuffer> pixels = pixelBuffer(shot.image, shot.area);
    if (!pixels)
        co_return ScreenOCRFailure::reading(ReadingError::Kind::OcrFoundNothing);
    co_return LinesWithPixels { std::move(std::get<std::vector<OCRLine>>(lines)), std::move(*pixels) };
}

std::optional<PixelBuffer> ScreenOCR::pixelBuffer(const RgbaImage& image, ScreenRect area)
{
    if (!image.isConsistent())
        return std::nullopt;
    PixelBuffer buffer;
    buffer.width = image.width;
    buffer.height = image.height;
    buffer.bytes = image.bytes;
    buffer.area = area;
    return buffer;
}

} // namespace sayloft
