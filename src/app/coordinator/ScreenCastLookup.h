#pragma once

#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

namespace sayloft::TextLookup {

// What to read at the pointer in a session that shows this program the screen only through the
// desktop's screen-cast stream (request.window is the whole monitor, request.point the stream's
// pointer). The pointed words are recognised from the stream's newest frame and found in the whole
// text of the application that has the keyboard, as the accessibility layer gives it; found, the
// reading goes on from the pointed word through that text. Where they cannot be found there (no
// application has the keyboard, its text does not hold them, or they stand in several places of
// it), the monitor's image is read by recognition from the pointer on, in reading order. Only
// `point`, `window`, `exclusions` and `watch` of the request count. Throws a ReadingError for the
// user (an excluded application, a password field, nothing readable), TaskCancelled, and the
// errors of the capture and recognition. A coroutine on the main thread.
QCoro::Task<LookupResult> extractFromScreen(Services services, Request request);

} // namespace sayloft::TextLookup
