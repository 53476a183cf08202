#pragma once

#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

namespace sayloft::TextLookup {

// Applications on screen whose text is searched for the pointed words, at most: each costs a few
// requests to it and a recognition of the strip at the pointer.
inline constexpr std::size_t kMaxShownApplications = 6;

// What to read at the pointer in a session that shows this program the screen only through the
// desktop's screen-cast stream (request.window is the whole monitor, request.point the stream's
// pointer). The pointed words are recognised from the stream's newest frame, while the applications
// are asked for their texts, and found in the whole text of the application that has the keyboard,
// as the accessibility layer gives it, else in the texts of the applications whose windows are on
// screen (asked side by side on the two extractors' queues where `services.axCursor` is given, each
// text looked in as it comes, and, once the words are found, the slower ones waited for a short
// while only); found, the reading goes on from the pointed word through that text. Where the compositor
// names the window under the pointer (sway), only that window's application is looked in. Where the
// words cannot be found in one place (no text holds them, or they stand in several places of one
// text or in several applications' texts), the pointed window's image is read by recognition from
// the pointer on, in reading order; where no window is named, the pointed column of the monitor's
// image. Only `point`, `window`, `exclusions` and `watch` of the request count. Throws a
// ReadingError for the user (an excluded application, the pointed window's included; a password
// field; nothing readable), TaskCancelled, and the errors of the capture and recognition. A
// coroutine on the main thread.
QCoro::Task<LookupResult> extractFromScreen(Services services, Request request);

} // namespace sayloft::TextLookup
