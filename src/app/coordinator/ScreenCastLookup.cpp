#include "coordinator/ScreenCastLookup.h"

#include "coordinator/LookupExtractor.h"
#include "coordinator/RefineWithOCR.h"
#include "coordinator/WindowRecognition.h"

namespace sayloft::TextLookup {

QCoro::Task<LookupResult> extractFromScreen(Services services, Request request)
{
    Stopwatch watch = request.watch;
    if (!request.window)
        throw ReadingError(ReadingError::Kind::NoExternalWindow);
    const TargetWindow screen = *request.window;
    const ScreenPoint point = request.point;

    const std::optional<std::int32_t> pid = co_await services.ax.focusedApplication();
    ensureOwnerAlive(services);
    const std::optional<std::string> bundleID
        = pid ? admittedBundleID(services, *pid, request.exclusions) : std::nullopt;

    if (pid) {
        std::optional<AnchorRefinementHint> hint = co_await services.ax.focusedTextHint(*pid);
        ensureOwnerAlive(services);
        if (hint) {
            // The application cannot tell where it is on screen: the words are looked for in a strip
            // across the whole monitor, and its character boxes, relative to its own window, cannot
            // tell two places of the same words apart.
            hint->leafFrame = screen.bounds;
            hint->characterBoxes = nullptr;
            Refinement refined;
            try {
                refined = co_await refineWithOCR(std::move(*hint), screen, point, services);
            } catch (const TaskCancelled&) {
                throw;
            } catch (...) {
                // The frame is read by recognition instead.
            }
            ensureOwnerAlive(services);
            watch.mark("ocr-align");
            if (refined.start) {
                services.ax.trace("screen: pointed words found in the focused text");
                co_return LookupResult { ReadingPayload { ReadingMode::CursorContinuous,
                                             TextOrigin::AccessibilityCursor, std::move(refined.start->blocks),
                                             refined.start->precision, ConfidenceCategory::Medium, true, false,
                                             bundleID },
                    std::move(watch), std::nullopt };
            }
            services.ax.trace("screen: pointed words not placed in the focused text");
        }
    }
    services.cancelled.throwIfCancelled();
    QCoro::Task<LookupResult> recognition
        = WindowRecognition::recognize(services, screen, point, bundleID, std::move(watch));
    co_return co_await std::move(recognition);
}

} // namespace sayloft::TextLookup
