#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "capture/RgbaImage.h"
#include "common/CancellationFlag.h"
#include "ocr/TextRecognizer.h"
#include "session/DesktopKind.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

class Logger;
class WindowCapture;
struct WindowListEntry;

// Why a capture or a recognition ended without a result.
class ScreenOCRFailure
{
public:
    enum class Kind {
        Reading, // a reading error for the user (readingError())
        Cancelled, // the calling task was cancelled
        Recognition, // the recogniser could not run (message())
    };
    static ScreenOCRFailure reading(ReadingError error) { return ScreenOCRFailure(Kind::Reading, error, {}); }
    static ScreenOCRFailure cancelled()
    {
        return ScreenOCRFailure(Kind::Cancelled, ReadingError::Kind::OcrFoundNothing, {});
    }
    static ScreenOCRFailure recognition(std::string message)
    {
        return ScreenOCRFailure(Kind::Recognition, ReadingError::Kind::OcrFoundNothing, std::move(message));
    }

    Kind kind() const { return m_kind; }
    // The reading error for Kind::Reading, nothing otherwise.
    std::optional<ReadingError> readingError() const;
    // The recogniser's message for Kind::Recognition (UTF-8), else empty.
    const std::string& message() const { return m_message; }

    bool operator==(const ScreenOCRFailure&) const = default;

private:
    ScreenOCRFailure(Kind kind, ReadingError error, std::string message)
        : m_kind(kind)
        , m_error(error)
        , m_message(std::move(message))
    {
    }
    Kind m_kind;
    ReadingError m_error;
    std::string m_message;
};

// One captured image and the screen area (points) that it shows.
struct CapturedImage
{
    RgbaImage image;
    ScreenRect area;
};

struct LinesWithPixels
{
    std::vector<OCRLine> lines;
    PixelBuffer pixels;
};

template <typename T> using ScreenOCRResult = std::variant<T, ScreenOCRFailure>;

// Finds the window under a point in the window list.
namespace WindowLocator {

// The frontmost ordinary window (front-to-back list) with an owner process and not fully
// transparent whose bounds hold the point (half-open); nothing when none does.
std::optional<TargetWindow> window(const std::vector<WindowListEntry>& windows, ScreenPoint point);
// The same on the window system's current list. Synchronous; any thread.
std::optional<TargetWindow> window(WindowCapture& capture, ScreenPoint point);

} // namespace WindowLocator

// Capture of one window (or a part of it) and on-device recognition of its text. Lives on the
// main thread; capture and recognition run on worker threads of its own pools, which the calling
// coroutine awaits. The window capture, recogniser and logger belong to the
// composition root and must outlive this object, whose destructor waits for running recognitions.
class ScreenOCR
{
public:
    // `devLogExcerpts`: whether the developer switch lets capture details into the log (main
    // thread). `preferredLanguages`: the user's languages in order (BCP 47, such as "en-US"),
    // called on recognition threads; empty means the system's. `desktop`: whose settings a refused
    // capture's message points to.
    ScreenOCR(WindowCapture& capture, TextRecognizer& recognizer, Logger& logger, std::function<bool()> devLogExcerpts,
        std::function<std::vector<std::string>()> preferredLanguages = {}, DesktopKind desktop = DesktopKind::Other);
    ~ScreenOCR();
    ScreenOCR(const ScreenOCR&) = delete;
    ScreenOCR& operator=(const ScreenOCR&) = delete;

    // One image of the window, or of `region` of it (global points), and the area it shows.
    QCoro::Task<ScreenOCRResult<CapturedImage>> capture(
        TargetWindow window, std::optional<ScreenRect> region, CancellationFlag cancelled = {});
    // The window's frame (global points), asked on a capture thread, for a window whose capture
    // may first have to wait for the desktop or the user (a screen-cast stream's opening); nothing
    // when the capture cannot show it.
    QCoro::Task<std::optional<ScreenRect>> frameAside(std::uint32_t window);
    // The window the compositor shows under `point` (WindowCapture::shownWindowAt), asked on a
    // capture thread.
    QCoro::Task<std::optional<WindowListEntry>> shownWindowAside(ScreenPoint point);

    // Recognises an image that shows `area`: lines in the recogniser's order with boxes in screen
    // points. Synchronous and slow: call it off the main thread.
    ScreenOCRResult<std::vector<OCRLine>> recognizeText(const RgbaImage& image, ScreenRect area, bool fast);

    using KeepImage = std::function<void(const RgbaImage& image, ScreenRect area)>;
    // Capture, then recognition on a worker thread. `keepImage`, when given, is handed the captured
    // image once, before recognition starts. A recognition that has started runs to its end even
    // when the caller is cancelled meanwhile.
    QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> recognize(TargetWindow window, std::optional<ScreenRect> region,
        bool fast, KeepImage keepImage = {}, CancellationFlag cancelled = {});
    // Readies the recogniser on every worker thread in the background, so that the first
    // recognition does not wait for it to load.
    void prepare();

    // Recognition of an image captured before, on a worker thread: lines as recognize() gives them,
    // the image's text taken as laid out as `layout` says.
    QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> recognizeOnWorker(
        RgbaImage image, ScreenRect area, bool fast, TextLayout layout = TextLayout::Page);
    // Capture, accurate recognition and the pixels of the same image.
    QCoro::Task<ScreenOCRResult<LinesWithPixels>> recognizeWithPixels(
        TargetWindow window, std::optional<ScreenRect> region, CancellationFlag cancelled = {});

    // The pixels of an image as a pixel buffer showing `area`; nothing for an image without pixels.
    static std::optional<PixelBuffer> pixelBuffer(const RgbaImage& image, ScreenRect area);

    // The part of `shot` that shows `region` (global points), cut on whole pixels, with the area
    // those pixels show; parts of the region that `shot` does not show are left out. Nothing when
    // too little of the region lies in `shot` to hold readable text.
    static std::optional<CapturedImage> cut(const CapturedImage& shot, ScreenRect region);

    // The recognition languages: every preferred identifier that equals a supported one, in
    // preference order; empty (the recogniser chooses) when none does.
    static std::vector<std::string> recognitionLanguages(
        const std::vector<std::string>& preferred, const std::vector<std::string>& supported);

private:
    struct StripJob;

    RecognitionRequest recognitionRequest(bool fast);
    // Worker thread: cuts the job's image into strips, hands all but the first to the pool and
    // recognises the first.
    void startStrips(const std::shared_ptr<StripJob>& job);
    // Worker thread: recognises one strip; the last strip to end delivers the job's result.
    void recognizeStrip(const std::shared_ptr<StripJob>& job, std::size_t index);

    WindowCapture& m_capture;
    TextRecognizer& m_recognizer;
    Logger& m_logger;
    std::function<bool()> m_devLogExcerpts;
    std::function<std::vector<std::string>()> m_preferredLanguages;
    DesktopKind m_desktop;
    QThreadPool m_capturePool;
    QThreadPool m_pool;
};

} // namespace sayloft
