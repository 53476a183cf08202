#include "coordinator/TextLookup.h"

#include "ExclusionPolicy.h"
#include "SelectionPolicy.h"
#include "TextSegmenter.h"
#include "UTF16Text.h"
#include "capture/WindowCapture.h"
#include "coordinator/GoogleDocsReading.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/RefineWithOCR.h"
#include "coordinator/ShownSelectionReading.h"
#include "coordinator/WindowRecognition.h"
#include "workspace/Workspace.h"

namespace sayloft::TextLookup {
namespace {

// The quick read at the pointer on the cursor extractor, started before the selection is known so
// that both run at once. It is either awaited or cancelled before the lookup ends: whatever way the
// lookup leaves its frame without having taken the read, the read is cancelled (it still runs to
// its end on its queue if it had begun, and its result is dropped).
class EarlyRead
{
public:
    EarlyRead() = default;
    ~EarlyRead() { cancel(); }
    EarlyRead(const EarlyRead&) = delete;
    EarlyRead& operator=(const EarlyRead&) = delete;

    void start(LookupExtractor& axCursor, std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> bundleFolder)
    {
        m_task.emplace(axCursor.extractAtCursor(pid, point, std::move(bundleFolder), true, m_cancelled));
    }
    bool isStarted() const { return m_task.has_value(); }
    // The read, to be awaited by the caller; nothing is left to cancel afterwards.
    QCoro::Task<std::optional<AXCursorResult>> take()
    {
        QCoro::Task<std::optional<AXCursorResult>> task = std::move(*m_task);
        m_task.reset();
        return task;
    }
    void cancel()
    {
        if (!m_task)
            return;
        m_cancelled.cancel();
        m_task.reset();
    }

private:
    CancellationFlag m_cancelled;
    std::optional<QCoro::Task<std::optional<AXCursorResult>>> m_task;
};

bool isExcluded(const std::optional<std::string>& bundleID, const std::vector<std::string>& exclusions)
{
    return ExclusionPolicy::isExcluded(
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt, exclusions);
}

std::optional<std::string> bundleIDOf(const std::optional<ApplicationInfo>& application)
{
    return application ? std::optional<std::string>(application->bundleID) : std::nullopt;
}

std::vector<std::u16string> textsOf(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> texts;
    for (const ReadingBlock& block : blocks)
        texts.push_back(block.text);
    return texts;
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void ensureOwnerAlive(const Services& services)
{
    if (!services.owner)
        throw TaskCancelled();
}

std::vector<ReadingBlock> selectionBlocks(std::u16string_view text)
{
    std::vector<ReadingBlock> blocks;
    for (std::u16string& paragraph : TextSegmenter::paragraphs(text))
        blocks.push_back(makeBlock(std::move(paragraph), BlockRole::Body, std::nullopt, std::int64_t(blocks.size())));
    return blocks;
}

namespace {

// The reading of a highlight alone; nothing when it holds only blank paragraphs.
std::optional<LookupResult> selectionResult(
    std::u16string_view text, const std::optional<std::string>& bundleID, const Stopwatch& watch)
{
    std::vector<ReadingBlock> blocks = selectionBlocks(text);
    if (blocks.empty())
        return std::nullopt;
    return LookupResult { ReadingPayload { ReadingMode::SelectionOnly, TextOrigin::AccessibilitySelection,
                              std::move(blocks), AnchorPrecision::Character, ConfidenceCategory::High, false, false,
                              bundleID },
        watch, std::nullopt };
}

} // namespace

std::string selectionTrace(const SelectionObservation& o, std::int32_t frontPID)
{
    const std::string range = o.selectedRange
        ? std::to_string(o.selectedRange->location) + "," + std::to_string(o.selectedRange->length)
        : std::string("nil");
    return "selection: focusedPID match=" + flag(o.focusedElementPID && *o.focusedElementPID == frontPID) + " secure="
        + flag(o.isSecure) + " textLen=" + std::to_string(o.selectedText ? UTF16Text::length(*o.selectedText) : -1)
        + " range=" + range + " role=" + o.focusedRole.value_or("nil") + " valueLen="
        + std::to_string(o.focusedValueLength.value_or(-1)) + " pointerOver=" + flag(o.pointerOverFocusedElement);
}

std::optional<std::string> admittedBundleID(
    const Services& services, std::int32_t pid, const std::vector<std::string>& exclusions)
{
    std::optional<std::string> bundleID = bundleIDOf(services.workspace.runningApplication(pid));
    if (isExcluded(bundleID, exclusions))
        throw ReadingError::appExcluded(*bundleID);
    return bundleID;
}

QCoro::Task<LookupResult> extractAtFocus(Services services, Request request)
{
    Stopwatch watch = request.watch;
    const std::optional<std::int32_t> pid = co_await services.ax.focusedApplication();
    ensureOwnerAlive(services);
    if (!pid)
        throw ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
    const std::optional<std::string> bundleID = admittedBundleID(services, *pid, request.exclusions);

    const SelectionObservation observation = co_await services.ax.observeSelection(*pid, request.point);
    ensureOwnerAlive(services);
    watch.mark("selection");
    services.ax.trace(selectionTrace(observation, *pid));
    const SelectionDecision decision = SelectionPolicy::decide(observation);
    if (decision.kind() == SelectionDecision::Kind::Refuse)
        throw *decision.error();
    if (decision.kind() == SelectionDecision::Kind::ReadSelection) {
        if (std::optional<LookupResult> selected = selectionResult(decision.text(), bundleID, watch))
            co_return std::move(*selected);
    }
    if (request.highlightOnly)
        throw NothingHighlighted();
    services.cancelled.throwIfCancelled();

    std::optional<AXCursorResult> result = co_await services.ax.extractAtTextCursor(*pid);
    ensureOwnerAlive(services);
    watch.mark("ax-cursor");
    if (!result)
        throw ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
    co_return LookupResult { ReadingPayload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor,
                                 std::move(result->blocks), result->precision, result->confidence, false,
                                 result->truncated, bundleID },
        std::move(watch), std::nullopt };
}

QCoro::Task<LookupResult> extract(Services services, Request request)
{
    Stopwatch watch = request.watch;
    const ScreenPoint point = request.point;
    // The window's application is looked up afresh wherever it is needed.
    const auto windowApplication = [&services, &request]() -> std::optional<ApplicationInfo> {
        if (!request.window)
            return std::nullopt;
        return services.workspace.runningApplication(request.window->pid);
    };

    EarlyRead early;
    if (services.axCursor && request.window) {
        const std::optional<ApplicationInfo> application = windowApplication();
        if (application && !isExcluded(application->bundleID, request.exclusions)
            && !(request.frontPID && isExcluded(request.frontBundle, request.exclusions)))
            early.start(*services.axCursor, request.window->pid, point, application->bundleFolder);
    }

    if (request.frontPID) {
        if (isExcluded(request.frontBundle, request.exclusions))
            throw ReadingError::appExcluded(*request.frontBundle);

        const SelectionObservation observation = co_await services.ax.observeSelection(*request.frontPID, point);
        ensureOwnerAlive(services);
        const bool docsHint = observation.selectionHint.has_value();
        if (docsHint && !services.capture.hasCapturePermission() && services.showTip)
            services.showTip(kGoogleDocsTip);
        watch.mark("selection");
        services.ax.trace(selectionTrace(observation, *request.frontPID));

        const SelectionDecision decision = SelectionPolicy::decide(observation);
        if (docsHint && decision.kind() == SelectionDecision::Kind::UseCursor && services.capture.hasCapturePermission()
            && request.window) {
            std::optional<std::pair<ReadingPayload, Stopwatch>> docs;
            try {
                docs = co_await readGoogleDocs(services, *request.window, point, request.frontBundle, watch);
            } catch (...) {
                // Reading the highlight off the screen is a bonus; the pointer is read instead.
            }
            ensureOwnerAlive(services);
            if (docs) {
                early.cancel();
                co_return LookupResult { std::move(docs->first), std::move(docs->second), std::nullopt };
            }
        }

        switch (decision.kind()) {
        case SelectionDecision::Kind::ReadSelection:
            if (std::optional<LookupResult> selected = selectionResult(decision.text(), request.frontBundle, watch)) {
                early.cancel();
                co_return std::move(*selected);
            }
            break; // nothing but blank paragraphs: read at the pointer
        case SelectionDecision::Kind::Refuse:
            throw *decision.error();
        case SelectionDecision::Kind::UseCursor:
            break;
        }
    }
    if (request.selectionOnly)
        throw NothingHighlighted();

    if (request.highlightOnly) {
        // A program that shows no text to accessibility may still show a highlight of its own.
        std::optional<ReadingPayload> shown;
        if (request.window) {
            const std::optional<std::string> windowBundle = bundleIDOf(windowApplication());
            if (!isExcluded(windowBundle, request.exclusions)) {
                QCoro::Task<ShownSelectionRead> check = readShownSelection(services, *request.window, windowBundle);
                shown = (co_await std::move(check)).payload;
            }
        }
        if (!shown)
            throw NothingHighlighted();
        early.cancel();
        co_return LookupResult { std::move(*shown), std::move(watch), std::nullopt };
    }
    services.cancelled.throwIfCancelled();
    if (!request.window)
        throw ReadingError(ReadingError::Kind::NoExternalWindow);
    const TargetWindow window = *request.window;
    const std::optional<ApplicationInfo> application = windowApplication();
    const std::optional<std::string> bundleID = bundleIDOf(application);
    if (isExcluded(bundleID, request.exclusions))
        throw ReadingError::appExcluded(*bundleID);
    const std::optional<std::filesystem::path> bundleURL
        = application ? application->bundleFolder : std::optional<std::filesystem::path>();

    // Arguments of the awaited calls are named locals: GCC 12 destroys an argument built inside a
    // co_await expression twice. The lookup's own flag: a replaced lookup stops its walk at once.
    const CancellationFlag cancelled = services.cancelled;
    std::optional<AXCursorResult> result;
    if (early.isStarted())
        result = co_await early.take();
    else
        result = co_await services.ax.extractAtCursor(window.pid, point, bundleURL, true, cancelled);
    ensureOwnerAlive(services);
    if (result && result->isTerminal) {
        // A terminal tells accessibility of no highlight: its window's own, while shown, is read alone.
        QCoro::Task<ShownSelectionRead> check = readShownSelection(services, window, bundleID);
        ShownSelectionRead shown = co_await std::move(check);
        ensureOwnerAlive(services);
        if (shown.payload)
            co_return LookupResult { std::move(*shown.payload), std::move(watch), std::nullopt };
    }

    std::optional<Continuation> continuation;
    if (result && result->walkCut) {
        if (result->blocks.size() >= 2) {
            // The last block may have been cut short by the walk's allowance: the continuation reads it
            // again. What it keeps is known once the start is final, below.
            result->blocks.pop_back();
            continuation = AXContinuation { window.pid, point, bundleURL, {} };
        } else if (!result->blocks.empty()) {
            // One block (a PDF's page from the pointed word): it is spoken at once, and the
            // continuation gives what its paragraph still held, then the rest.
            continuation = AXContinuation { window.pid, point, bundleURL, {} };
        } else {
            // Nothing came before the allowance ran out: the full read gives the start, and past the
            // window's bottom the continuation brings the rest into view as the speech reaches it.
            result = co_await services.ax.extractOnScreen(window.pid, point, bundleURL, cancelled);
            ensureOwnerAlive(services);
            if (result && result->continuesBelowView)
                continuation = AXContinuation { window.pid, point, bundleURL, {} };
        }
    } else if (result && result->continuesBelowView) {
        // Nothing was cut: the full read adds only what it scrolls into view below the window.
        continuation = AXContinuation { window.pid, point, bundleURL, {} };
    }
    watch.mark("ax-cursor");
    services.cancelled.throwIfCancelled();

    if (result) {
        if (result->refinement && result->refinement->leafFrame.horizontalDistance(point) == 0
            && services.capture.hasCapturePermission()) {
            Refinement refined;
            try {
                refined = co_await refineWithOCR(*result->refinement, window, point, services);
            } catch (...) {
                // The accessibility layer's own start stands.
            }
            ensureOwnerAlive(services);
            if (refined.start) {
                result->blocks = std::move(refined.start->blocks);
                result->precision = refined.start->precision;
                result->confidence = ConfidenceCategory::Medium;
                watch.mark("ocr-align");
            } else if (refined.readWindow) {
                // The pointed words stand in several places of the text and the screen cannot tell
                // which: the start the accessibility layer gave is a guess, the window's image is not.
                watch.mark("ocr-align");
                result.reset();
            }
        }
    }
    if (result) {
        if (continuation) {
            if (AXContinuation* rest = std::get_if<AXContinuation>(&*continuation))
                rest->kept = textsOf(result->blocks);
        }
        co_return LookupResult { ReadingPayload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor,
                                     std::move(result->blocks), result->precision, result->confidence, true,
                                     result->truncated, bundleID },
            std::move(watch), std::move(continuation) };
    }

    // No text at the pointer for accessibility: the window's own highlight, when it shows one, is
    // read alone (a terminal's double-clicked word), instead of its image from the pointer on.
    QCoro::Task<ShownSelectionRead> check = readShownSelection(services, window, bundleID);
    ShownSelectionRead shown = co_await std::move(check);
    ensureOwnerAlive(services);
    if (shown.payload)
        co_return LookupResult { std::move(*shown.payload), std::move(watch), std::nullopt };
    services.cancelled.throwIfCancelled();

    if (!services.capture.hasCapturePermission())
        throw ReadingError(ReadingError::Kind::ScreenCapturePermissionNeeded);
    // The window's image taken for its highlight is the one recognised.
    QCoro::Task<LookupResult> recognition
        = WindowRecognition::recognize(services, window, point, bundleID, std::move(watch), shown.windowImage);
    co_return co_await std::move(recognition);
}

} // namespace sayloft::TextLookup
