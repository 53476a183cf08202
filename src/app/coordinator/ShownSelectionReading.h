#pragma once

#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace sayloft::TextLookup {

// Reads the highlight of a window that shows no text to accessibility (a terminal): the selection
// that the window owns (through the services' window selection), read alone, when the window's
// image still shows it highlighted. Nothing when the services have no window selection, the window
// owns none, or no highlight bar of its image shows it. Throws TaskCancelled when the owner is gone
// after a step. Main thread.
QCoro::Task<std::optional<ReadingPayload>> readShownSelection(
    Services services, TargetWindow window, std::optional<std::string> bundle);

} // namespace sayloft::TextLookup
