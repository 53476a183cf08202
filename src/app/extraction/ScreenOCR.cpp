#include "extraction/ScreenOCR.h"

#include "capture/WindowCapture.h"
#include "common/AppIdentity.h"
#include "log/Logger.h"
#include "ocr/StripSplitter.h"
#include "ocr/TextRecognizer.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLocale>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <type_traits>

namespace sayloft {
namespace {

// Entries with an alpha at or below this are invisible and passed over.
constexpr double kInvisibleAlpha = 0.01;
// A capture area narrower or lower than this many points holds no readable text.
constexpr double kMinimumCaptureSide = 8.0;
// Recognitions that may run at once; each worker thread keeps its own recognition engine.
constexpr int kRecognitionThreads = 2;
// Captures that may run at once (the window system serialises its own work).
constexpr int kCaptureThreads = 4;
// An image is cut between its text lines into one horizontal strip per worker thread, with the
// same number of inked rows in each as far as the gaps allow; recognition time follows the number
// of lines, so the strips side by side end in about half the time of the whole image. More strips
// than threads only add the recogniser's fixed cost per image.
// Strips are at least this many pixels high: several lines, so that the recogniser still sees the
// columns of the layout in each strip (at about three lines a strip, a tenth of the words of a
// two-column page went wrong).
constexpr int kMinStripHeight = 120;
// Blank rows added on each side of a cut, so that no line of a strip touches its edge; the
// recogniser misreads such a line (it lost a whole line that ended two rows above a cut).
constexpr int kStripPadding = 8;

bool intersects(const ScreenRect& a, const ScreenRect& b)
{
    return a.horizontalOverlap(b) > 0 && a.verticalOverlap(b) > 0;
}

// Where a user who declined the desktop's request to capture the screen can allow it later.
std::string howToAllowCapture(DesktopKind desktop)
{
    switch (desktop) {
    case DesktopKind::Gnome:
        return "To allow it, answer Allow when GNOME asks again, or allow screenshots for Sayloft in Settings "
               "\u2192 Apps (or Privacy \u2192 Screenshots).";
    case DesktopKind::Kde:
        return "To allow it, answer Allow when KDE asks again, or allow screenshots for Sayloft in System Settings "
               "\u2192 Applications \u2192 Permissions.";
    case DesktopKind::Sway:
    case DesktopKind::Other:
        break;
    }
    return "To allow it, answer Allow when the desktop asks again, or allow screenshots for Sayloft in the desktop "
           "portal's permission store (the desktop's privacy settings).";
}

// A refused capture: the permission is missing, the desktop offers none or did not allow it, or
// this window may not be captured.
ScreenOCRFailure captureFailure(CaptureError error, DesktopKind desktop)
{
    switch (error) {
    case CaptureError::PermissionDenied:
        return ScreenOCRFailure::reading(ReadingError::Kind::ScreenCapturePermissionNeeded);
    case CaptureError::NoCaptureService:
        return ScreenOCRFailure::reading(ReadingError::Kind::ScreenCaptureUnavailable);
    case CaptureError::Refused:
        return ScreenOCRFailure::reading(ReadingError::screenCaptureRefused(howToAllowCapture(desktop)));
    case CaptureError::NotAllowed:
        return ScreenOCRFailure::reading(ReadingError::screenCaptureRefused({}));
    case CaptureError::DisplayUnavailable:
    case CaptureError::WindowGone:
    case CaptureError::CaptureFailed:
        break;
    }
    return ScreenOCRFailure::reading(ReadingError::Kind::CaptureNotAllowed);
}

// Runs `work` on a thread of `pool`; its result comes through the future.
template <typename Work> QFuture<std::invoke_result_t<const Work&>> onPool(QThreadPool& pool, Work work)
{
    using Result = std::invoke_result_t<const Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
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

// A length in points to the nearest thousandth of a point.
double snapped(double points)
{
    return std::round(points * 1000.0) / 1000.0;
}

// A recogniser box in image pixels as a box in the captured area's screen points: each axis scaled
// straight from pixels to points, the edges and sizes snapped to a thousandth of a point. A box on
// the pixel grid of an image at one pixel a point comes out in whole points, so a gap that lands
// exactly on a threshold of the reading order is not tipped over it by rounding noise.
ScreenRect toScreen(const ImageBox& box, const RgbaImage& image, const ScreenRect& area)
{
    const double xScale = area.width() / image.width;
    const double yScale = area.height() / image.height;
    return ScreenRect(snapped(area.minX() + box.x * xScale), snapped(area.minY() + box.y * yScale),
        snapped(box.width * xScale), snapped(box.height * yScale));
}

// Recognised lines (image pixels) as lines in screen points of the area that the image shows.
void appendScreenLines(std::vector<RecognizedLine>& recognized, const RgbaImage& image, const ScreenRect& area,
    std::vector<OCRLine>& lines)
{
    for (RecognizedLine& source : recognized) {
        OCRLine line;
        line.rect = toScreen(source.box, image, area);
        line.confidence = source.confidence;
        for (RecognizedWord& word : source.words)
            line.words.push_back({ std::move(word.text), toScreen(word.box, image, area), word.range });
        line.text = std::move(source.text);
        lines.push_back(std::move(line));
    }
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
    std::function<bool()> devLogExcerpts, std::function<std::vector<std::string>()> preferredLanguages,
    DesktopKind desktop)
    : m_capture(capture)
    , m_recognizer(recognizer)
    , m_logger(logger)
    , m_devLogExcerpts(std::move(devLogExcerpts))
    , m_preferredLanguages(preferredLanguages ? std::move(preferredLanguages) : systemLanguages)
    , m_desktop(desktop)
{
    m_pool.setMaxThreadCount(kRecognitionThreads);
    // Worker threads stay, so the recogniser's per-thread engines are made once.
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(QStringLiteral("Sayloft.ocr"));
    // Captures that wait for the user's consent hold a thread each; readings asked meanwhile join them.
    m_capturePool.setMaxThreadCount(kCaptureThreads);
    m_capturePool.setObjectName(QStringLiteral("Sayloft.capture"));
}

ScreenOCR::~ScreenOCR()
{
    m_capture.cancelWaitingCaptures();
    m_capturePool.waitForDone();
    m_pool.waitForDone();
}

void ScreenOCR::prepare()
{
    const RecognitionRequest request = recognitionRequest(true);
    // One job a worker thread: each waits until every one has started, so that no thread takes two.
    auto started = std::make_shared<std::latch>(kRecognitionThreads);
    for (int i = 0; i < kRecognitionThreads; ++i) {
        m_pool.start([this, request, started] {
            started->arrive_and_wait();
            m_recognizer.prepare(request);
        });
    }
}

QCoro::Task<ScreenOCRResult<CapturedImage>> ScreenOCR::capture(
    TargetWindow window, std::optional<ScreenRect> region, CancellationFlag cancelled)
{
    const bool logExcerpts = m_devLogExcerpts && m_devLogExcerpts();
    if (!m_capture.hasCapturePermission())
        co_return ScreenOCRFailure::reading(ReadingError::Kind::ScreenCapturePermissionNeeded);

    // The window as the window system has it now, not as it was when it was located.
    const std::variant<ScreenRect, CaptureError> frameOrError = m_capture.windowFrame(window.windowID);
    if (const CaptureError* error = std::get_if<CaptureError>(&frameOrError))
        co_return captureFailure(*error, m_desktop);
    const ScreenRect frame = std::get<ScreenRect>(frameOrError);
    const ScreenRect requested = region.value_or(frame).intersected(frame);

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

    const ScreenRect area = display->frame.intersected(requested);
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
    // Off the main thread: the desktop may ask the user first and wait for the answer.
    WindowCapture& capturer = m_capture;
    QFuture<std::variant<RgbaImage, CaptureError>> future
        = onPool(m_capturePool, [&capturer, id = window.windowID, area, width, height] {
              return capturer.captureWindow(id, area, width, height);
          });
    Logger& logger = m_logger;
    const DesktopKind desktop = m_desktop;
    // Nothing of `this` is touched once the capture has been awaited.
    std::variant<RgbaImage, CaptureError> imageOrError = co_await future;
    if (const CaptureError* error = std::get_if<CaptureError>(&imageOrError))
        co_return captureFailure(*error, desktop);
    RgbaImage image = std::move(std::get<RgbaImage>(imageOrError));
    if (logExcerpts) {
        logger.notice(LogCategory::kOcr,
            "capture: image " + std::to_string(image.width) + "x" + std::to_string(image.height)
                + " px, sourceRect=" + describe(sourceRect));
    }
    if (cancelled.isCancelled())
        co_return ScreenOCRFailure::cancelled();
    co_return CapturedImage { std::move(image), area };
}

QCoro::Task<std::optional<ScreenRect>> ScreenOCR::frameAside(std::uint32_t window)
{
    WindowCapture& capturer = m_capture;
    QFuture<std::optional<ScreenRect>> future = onPool(m_capturePool, [&capturer, window] {
        const std::variant<ScreenRect, CaptureError> frame = capturer.windowFrame(window);
        const ScreenRect* rect = std::get_if<ScreenRect>(&frame);
        return rect ? std::optional<ScreenRect>(*rect) : std::nullopt;
    });
    co_return co_await future;
}

QCoro::Task<std::optional<WindowListEntry>> ScreenOCR::shownWindowAside(ScreenPoint point)
{
    WindowCapture& capturer = m_capture;
    QFuture<std::optional<WindowListEntry>> future
        = onPool(m_capturePool, [&capturer, point] { return capturer.shownWindowAt(point); });
    co_return co_await future;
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

RecognitionRequest ScreenOCR::recognitionRequest(bool fast)
{
    RecognitionRequest request;
    request.level = fast ? RecognitionLevel::Fast : RecognitionLevel::Accurate;
    request.languages = recognitionLanguages(m_preferredLanguages(), m_recognizer.supportedLanguages(request.level));
    return request;
}

ScreenOCRResult<std::vector<OCRLine>> ScreenOCR::recognizeText(const RgbaImage& image, ScreenRect area, bool fast)
{
    std::variant<std::vector<RecognizedLine>, std::string> outcome
        = m_recognizer.recognize(image, recognitionRequest(fast));
    if (const std::string* error = std::get_if<std::string>(&outcome))
        return ScreenOCRFailure::recognition(*error);
    std::vector<OCRLine> lines;
    appendScreenLines(std::get<std::vector<RecognizedLine>>(outcome), image, area, lines);
    return lines;
}

// One recognition on the pool: the image, its strips and what each strip gave, shared by the
// strips' jobs; the last job to end delivers the result.
struct ScreenOCR::StripJob
{
    using Result = ScreenOCRResult<std::vector<OCRLine>>;

    RgbaImage image;
    ScreenRect area;
    bool fast = false;
    TextLayout layout = TextLayout::Page;
    QPromise<Result> promise;
    // Set by startStrips before any strip job starts; read-only afterwards.
    RecognitionRequest request;
    std::vector<StripSplitter::Strip> strips;

    std::mutex mutex;
    std::vector<std::variant<std::vector<RecognizedLine>, std::string>> outcomes;
    std::size_t remaining = 0;

    // The strips' lines in strip order, boxes in the whole image's pixels; the first strip's error.
    Result merged()
    {
        std::vector<OCRLine> lines;
        for (auto& outcome : outcomes) {
            if (const std::string* error = std::get_if<std::string>(&outcome))
                return ScreenOCRFailure::recognition(*error);
            appendScreenLines(std::get<std::vector<RecognizedLine>>(outcome), image, area, lines);
        }
        return lines;
    }
};

void ScreenOCR::startStrips(const std::shared_ptr<StripJob>& job)
{
    job->request = recognitionRequest(job->fast);
    job->request.layout = job->layout;
    job->strips = StripSplitter::split(job->image, kRecognitionThreads, kMinStripHeight);
    if (job->strips.empty())
        job->strips.push_back({ 0, job->image.height }); // the recogniser reports the broken image
    job->outcomes.resize(job->strips.size());
    job->remaining = job->strips.size();
    // The pool is ours and waited for on destruction, so `this` outlives every strip.
    for (std::size_t i = 1; i < job->strips.size(); ++i)
        m_pool.start([this, job, i] { recognizeStrip(job, i); });
    recognizeStrip(job, 0);
}

void ScreenOCR::recognizeStrip(const std::shared_ptr<StripJob>& job, std::size_t index)
{
    std::variant<std::vector<RecognizedLine>, std::string> outcome;
    if (job->strips.size() == 1) {
        outcome = m_recognizer.recognize(job->image, job->request);
    } else {
        const StripSplitter::StripImage strip
            = StripSplitter::stripImage(job->image, job->strips[index], kStripPadding);
        outcome = m_recognizer.recognize(strip.image, job->request);
        if (auto* lines = std::get_if<std::vector<RecognizedLine>>(&outcome)) {
            for (RecognizedLine& line : *lines) {
                line.box.y += strip.top;
                for (RecognizedWord& word : line.words)
                    word.box.y += strip.top;
            }
        }
    }

    std::unique_lock lock(job->mutex);
    job->outcomes[index] = std::move(outcome);
    if (--job->remaining > 0)
        return;
    lock.unlock();
    job->promise.addResult(job->merged());
    job->promise.finish();
}

QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> ScreenOCR::recognizeOnWorker(
    RgbaImage image, ScreenRect area, bool fast, TextLayout layout)
{
    auto job = std::make_shared<StripJob>();
    job->image = std::move(image);
    job->area = area;
    job->fast = fast;
    job->layout = layout;
    QFuture<StripJob::Result> future = job->promise.future();
    job->promise.start();
    m_pool.start([this, job] { startStrips(job); });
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

std::optional<CapturedImage> ScreenOCR::cut(const CapturedImage& shot, ScreenRect region)
{
    // Pixels whose edges lie this close to the region's count as its own: rounding noise only.
    constexpr double kSlack = 0.01;
    const ScreenRect wanted = region.intersected(shot.area);
    if (!shot.image.isConsistent() || !(wanted.width() >= kMinimumCaptureSide)
        || !(wanted.height() >= kMinimumCaptureSide))
        return std::nullopt;
    const double sx = shot.image.width / shot.area.width();
    const double sy = shot.image.height / shot.area.height();
    const int left = std::max(0, int(std::floor((wanted.minX() - shot.area.minX()) * sx + kSlack)));
    const int top = std::max(0, int(std::floor((wanted.minY() - shot.area.minY()) * sy + kSlack)));
    const int right = std::min(shot.image.width, int(std::ceil((wanted.maxX() - shot.area.minX()) * sx - kSlack)));
    const int bottom = std::min(shot.image.height, int(std::ceil((wanted.maxY() - shot.area.minY()) * sy - kSlack)));
    if (right <= left || bottom <= top)
        return std::nullopt;
    return CapturedImage { cropped(shot.image, left, top, right - left, bottom - top),
        ScreenRect(
            shot.area.minX() + left / sx, shot.area.minY() + top / sy, (right - left) / sx, (bottom - top) / sy) };
}

} // namespace sayloft
