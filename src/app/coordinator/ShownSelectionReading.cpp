#include "coordinator/ShownSelectionReading.h"

#include "UTF16Text.h"
#include "capture/WindowSelection.h"
#include "coordinator/LookupExtractor.h"
#include "extraction/ScreenOCR.h"
#include "extraction/ShownSelection.h"

#include <variant>

namespace sayloft::TextLookup {

QCoro::Task<ShownSelectionRead> readShownSelection(
    Services services, TargetWindow window, std::optional<std::string> bundle)
{
    if (!services.selection)
        co_return ShownSelectionRead {};
    const std::optional<std::u16string> selected
        = co_await services.selection->selectedText(window.windowID, window.pid);
    ensureOwnerAlive(services);
    if (!selected)
        co_return ShownSelectionRead {};
    std::vector<ReadingBlock> blocks = selectionBlocks(*selected);
    if (blocks.empty())
        co_return ShownSelectionRead {};
    // A focused password field anywhere in the application: nothing of its window is captured.
    const bool secure = co_await services.ax.isFocusSecure(window.pid);
    ensureOwnerAlive(services);
    if (secure)
        co_return ShownSelectionRead {};

    // Named arguments: GCC 12 destroys an argument built inside a co_await expression twice.
    const CancellationFlag uncancelled;
    const std::optional<ScreenRect> wholeWindow;
    ScreenOCRResult<CapturedImage> captured = co_await services.ocr.capture(window, wholeWindow, uncancelled);
    ensureOwnerAlive(services);
    CapturedImage* captive = std::get_if<CapturedImage>(&captured);
    if (!captive)
        co_return ShownSelectionRead {};
    ShownSelectionRead read { std::nullopt, std::make_shared<const CapturedImage>(std::move(*captive)) };
    const CapturedImage& shot = *read.windowImage;
    std::optional<RgbaImage> bars = ShownSelection::barsImage(shot.image);
    if (!bars) {
        services.ax.trace("selection: the window's own selection is not shown highlighted");
        co_return read;
    }
    // The bars alone are lines of text one under another: a highlighted word of one or two
    // letters would be taken for a speck on a page.
    QCoro::Task<ScreenOCRResult<std::vector<OCRLine>>> recognition
        = services.ocr.recognizeOnWorker(std::move(*bars), shot.area, false, TextLayout::Block);
    ScreenOCRResult<std::vector<OCRLine>> recognised = co_await std::move(recognition);
    ensureOwnerAlive(services);
    const std::vector<OCRLine>* lines = std::get_if<std::vector<OCRLine>>(&recognised);
    if (!lines || !ShownSelection::isShown(*selected, *lines)) {
        services.ax.trace("selection: the window's highlight shows other text than its own selection");
        co_return read;
    }
    services.ax.trace(
        "selection: read from the window's own selection (" + std::to_string(UTF16Text::length(*selected)) + " chars)");
    read.payload = ReadingPayload { ReadingMode::SelectionOnly, TextOrigin::AccessibilitySelection, std::move(blocks),
        AnchorPrecision::Character, ConfidenceCategory::High, false, false, std::move(bundle) };
    co_return read;
}

} // namespace sayloft::TextLookup
