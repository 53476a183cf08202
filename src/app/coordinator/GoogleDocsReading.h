#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "Stopwatch.h"
#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <utility>

namespace sayloft {

namespace TextLookup {

// Reads a Google Docs document, whose pages are drawn as an image: recognises the visible part of
// its editor (the whole window when the editor is unknown or under 200 × 200 points) with its
// pixels, and returns the words shown on selection blue as a selection, else the recognised text
// from the pointed line on, through the services' selection extractor and recognition. The
// stopwatch comes back marked "docs-ocr" (and "reading-order" for a reading from the pointer).
// Nothing when neither is found. Throws the errors of the extractor, the capture and the
// recognition, and TaskCancelled when the lookup is cancelled by the time the recognition ends or
// its owner is gone. Main thread.
QCoro::Task<std::optional<std::pair<ReadingPayload, Stopwatch>>> readGoogleDocs(
    Services services, TargetWindow window, ScreenPoint pointer, std::optional<std::string> bundle, Stopwatch watch);

} // namespace TextLookup
} // namespace sayloft
