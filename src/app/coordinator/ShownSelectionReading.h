#pragma once

#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace sayloft {
struct CapturedImage;
}

namespace sayloft::TextLookup {

// What the check for a window's own highlight found.
struct ShownSelectionRead
{
    std::optional<ReadingPayload> payload; // the highlight, read alone; nothing when there is none to read
    // The image of the whole window taken to look for the highlight, for a recognition of the same
    // window to use instead of capturing it again; none when nothing was captured.
    std::shared_ptr<const CapturedImage> windowImage;
};

// Reads the highlight of a window that shows no text to accessibility (a terminal): the selection
// that the window owns (through the services' window selection), read alone, when the window's
// image still shows it highlighted. No payload when the services have no window selection, the
// window owns none, or no highlight bar of its image shows it; no payload and no image when its
// application has a password field focused. Throws TaskCancelled when the owner
// is gone after a step. Main thread.
QCoro::Task<ShownSelectionRead> readShownSelection(
    Services services, TargetWindow window, std::optional<std::string> bundle);

} // namespace sayloft::TextLookup
