/*
 * Reads a Google Docs window, whose text only recognition can see, in three steps. First, the
 * extractor's editor frame narrows the region to recognise. Second, recognition of that region
 * returns the lines with their pixels. Third, the extractor's page frames filter the lines to
 * those on the pages. A visually highlighted run among those lines becomes a selection payload;
 * otherwise reading order from the pointer gives a continuous payload. The owner's liveness is
 * checked after each await, and cancellation is checked once, after recognition.
 */
#include "coordinator/GoogleDocsReading.h"

#include "ReadingOrderEngine.h"
#include "UTF16Text.h"
#include "VisualSelection.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/TextLookup.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/ScreenOCR.h"

#include <algorithm>
#include <variant>

namespace sayloft::TextLookup {
namespace {

// The editor is only worth recognising alone when it is at least this big in both directions.
constexpr double kMinEditorSide = 200;

} // namespace

QCoro::Task<std::optional<std::pair<ReadingPayload, Stopwatch>>> readGoogleDocs(
    Services services, TargetWindow window, ScreenPoint pointer, std::optional<std::string> bundle, Stopwatch watch)
{
    LookupExtractor& ax = services.ax;
    const std::optional<ScreenRect> editor = co_await ax.googleDocsEditorFrame(window.pid);
    ensureOwnerAlive(services);
    // An editor outside the window has an empty common part, which is too small as well.
    std::optional<ScreenRect> region = editor ? editor->intersected(window.bounds) : window.bounds;
    // Either side under 200 points falls back to the window. For example, a 150 × 900 editor part
    // means the whole window is recognised.
    if (region->width() < kMinEditorSide || region->height() < kMinEditorSide)
        region = window.bounds;

    // Named arguments: GCC 12 destroys an argument built inside a co_await expression twice.
    const CancellationFlag uncancelled;
    // This flag is never set; cancellation is checked through services.cancelled once recognition
    // returns.
    ScreenOCRResult<LinesWithPixels> outcome = co_await services.ocr.recognizeWithPixels(window, region, uncancelled);
    if (const ScreenOCRFailure* failure = std::get_if<ScreenOCRFailure>(&outcome))
        WindowRecognition::throwFailure(*failure);
    const LinesWithPixels& recognised = std::get<LinesWithPixels>(outcome);
    watch.mark("docs-ocr");
    // Checked only after recognition; a cancel during the editor lookup takes effect here.
    services.cancelled.throwIfCancelled();
    ensureOwnerAlive(services);

    const std::vector<ScreenRect> pages = co_await ax.googleDocsPageFrames(window.pid, *region);
    ensureOwnerAlive(services);
    // Only lines on the page frames are kept, which drops the editor's menus and side panels from
    // the reading.
    const std::vector<OCRLine> pageLines = VisualSelection::onPages(recognised.lines, pages);
    // With no page frames, or no lines on them, no highlight is searched for.
    if (!pageLines.empty()) {
        if (const std::optional<std::u16string> highlighted
            = VisualSelection::selectedText(pageLines, recognised.pixels)) {
            ax.trace("selection: found visually in Google Docs (" + std::to_string(UTF16Text::length(*highlighted))
                + " chars)");
            ReadingPayload payload { ReadingMode::SelectionOnly, TextOrigin::LocalOCR, selectionBlocks(*highlighted),
                AnchorPrecision::Word, ConfidenceCategory::Medium, false, false, std::move(bundle) };
            co_return std::make_pair(std::move(payload), std::move(watch));
        }
    }

    // Diagnostic only: when no highlight is found, the trace records the bluest word background
    // seen. It never changes the result.
    if (const std::optional<RGBColour> bluest
        = VisualSelection::bluestBackground(recognised.lines, recognised.pixels)) {
        ax.trace("google docs: no highlight in " + std::to_string(recognised.lines.size())
            + " lines; bluest word background rgb(" + std::to_string(bluest->r) + "," + std::to_string(bluest->g) + ","
            + std::to_string(bluest->b) + ")");
    }
    // Without page frames, all recognised lines are read. With frames, only the lines on them are
    // read, even if none are.
    auto read = ReadingOrderEngine::read(pages.empty() ? recognised.lines : pageLines, pointer, {});
    OCRReadingResult* result = std::get_if<OCRReadingResult>(&read);
    // Any result of the reading order other than an OCRReadingResult gives no reading.
    if (!result)
        co_return std::nullopt;
    watch.mark("reading-order");
    ReadingPayload payload { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, std::move(result->blocks),
        result->precision, result->confidence, false, false, std::move(bundle) };
    co_return std::make_pair(std::move(payload), std::move(watch));
}

} // namespace sayloft::TextLookup
