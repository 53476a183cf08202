#pragma once

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "capture/X11WindowCapture.h"
#include "coordinator/AccessibilityLookupExtractor.h"
#include "coordinator/TextLookup.h"
#include "extraction/AccessibilityExtractor.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

// What the lookup of a reading request uses in the running program, over one accessibility
// backend: the selection and cursor extractors, capture and recognition on the X server of
// $DISPLAY, and the given workspace. For the suites and benchmarks that read real windows.
struct RealTextLookup
{
    RealTextLookup(AccessibilityBackend& backend, Workspace& workspace)
        : selectionExtractor(AccessibilityExtractor::standardEnvironment(backend, logger, clock, [] { return false; }))
        , cursorExtractor(AccessibilityExtractor::standardEnvironment(backend, logger, clock, [] { return false; }))
        , workspace(workspace)
    {
    }

    TextLookup::Services services()
    {
        return TextLookup::Services { ax, &axCursor, ocr, capture, workspace, {}, CancellationFlag(), &owner };
    }
    // A lookup at `point` in `window` (found at the point when not given), waited for at most a minute.
    TaskOutcome<LookupResult> run(
        ScreenPoint point, std::optional<std::int32_t> frontPID, std::optional<TargetWindow> window = std::nullopt)
    {
        TextLookup::Request request { point, frontPID, std::nullopt,
            window ? window : WindowLocator::window(capture, point), {}, Stopwatch(clock) };
        return awaitTask(TextLookup::extract(services(), std::move(request)), 60000);
    }

    SteadyClock clock;
    FakeLogger logger;
    AccessibilityExtractor selectionExtractor;
    AccessibilityExtractor cursorExtractor;
    AccessibilityLookupExtractor ax { selectionExtractor };
    AccessibilityLookupExtractor axCursor { cursorExtractor };
    X11WindowCapture capture;
    TesseractRecognizer recognizer;
    ScreenOCR ocr { capture, recognizer, logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
    Workspace& workspace;
    QObject owner;
};

} // namespace sayloft::test
