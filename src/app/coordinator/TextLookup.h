#pragma once

#include "Geometry.h"
#include "RecognitionRecords.h"
#include "Stopwatch.h"
#include "common/CancellationFlag.h"
#include "coordinator/Continuation.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class LookupExtractor;
class ScreenOCR;
class WindowCapture;
class WindowSelection;
class Workspace;
struct SelectionObservation;

// Decides what one reading request reads, and finds it: the exclusion lists, the selection of the
// frontmost application, the highlight of a Google Docs document, the accessible text under the
// pointer, the highlight that a window without accessible text owns and shows (a terminal's), and
// last the image of the window under the pointer. A coroutine on the main thread that
// leaves it only inside the extractors and the text recognition; it keeps no state between calls.
namespace TextLookup {

// The services one lookup uses. All of them must stay alive while `owner` does; once `owner` is
// gone the lookup ends with TaskCancelled at its next step instead of touching them.
struct Services
{
    LookupExtractor& ax; // the selection extractor: every accessibility call but the early read
    LookupExtractor* axCursor = nullptr; // the cursor extractor for the early quick read; none skips it
    ScreenOCR& ocr;
    WindowCapture& capture; // asked afresh, wherever it matters, whether screen capture is allowed
    Workspace& workspace; // the window's application, by the window's process id
    std::function<void(const QString& tip)> showTip; // shows a tip once; may do nothing
    CancellationFlag cancelled; // the lookup's own: a stop sets it
    QPointer<const QObject> owner;
    // The highlighted text of windows that show no text to accessibility; none reads no such highlight.
    WindowSelection* selection = nullptr;
};

// One request's inputs.
struct Request
{
    ScreenPoint point; // the pointer, global top-left points
    std::optional<std::int32_t> frontPID; // absent when this program is frontmost: the selection is then not read
    std::optional<std::string> frontBundle; // the frontmost application's bundle identifier
    std::optional<TargetWindow> window; // the window under the pointer
    std::vector<std::string> exclusions; // the user's excluded bundle identifiers
    Stopwatch watch; // the request's marks so far; the lookup marks a copy and returns it
    // Only a highlight will do: where the text at the pointer would be read (nothing highlighted),
    // throw NothingHighlighted instead, before any read at the pointer or screen capture.
    bool highlightOnly = false;
    // Only the frontmost application's selection will do (or the highlight a Google Docs document
    // shows): where anything else would be read, throw NothingHighlighted instead, before any read
    // at the pointer. For the question asked beside a read at the pointer.
    bool selectionOnly = false;
};

// What a highlight-only lookup throws when nothing is highlighted.
class NothingHighlighted : public std::exception
{
public:
    const char* what() const noexcept override { return "nothing is highlighted"; }
};

// The tip shown when Google Docs hides a highlight and its image may not be captured.
inline const QString kGoogleDocsTip = QStringLiteral(
    "To read highlighted text in Google Docs, turn on Screen Recording for Sayloft (Settings \u203A Permissions). "
    "Docs draws its text as an image, so the app finds your highlight on screen.");

// What to read for the request, with the stopwatch marked "selection", "ax-cursor", "ocr-align"
// (and the marks of the window recognition) as far as it got. Throws a ReadingError for the user
// (an excluded application, no window, a password field, nothing readable), TaskCancelled when
// `cancelled` was set (checked before and after the read at the pointer, and after each
// recognition), and the extractors' other errors unchanged.
QCoro::Task<LookupResult> extract(Services services, Request request);

// What to read where the user works, for a session whose pointer cannot be trusted or a user who
// asked for it: the highlight of the application that has the keyboard (as the accessibility layer
// names it) alone, else its focused text from the text cursor on. Only `point` (the selection's
// pointer test), `exclusions`, `watch` and `highlightOnly` of the request count. Throws a
// ReadingError for the user (no application has the keyboard, an excluded application, a password
// field, no text) and NothingHighlighted as extract() does; never reads at the pointer or captures
// the screen.
QCoro::Task<LookupResult> extractAtFocus(Services services, Request request);

// The bundle identifier of running application `pid`; absent when the workspace does not know it.
// Throws the appExcluded ReadingError when the user or the defaults exclude it.
std::optional<std::string> admittedBundleID(
    const Services& services, std::int32_t pid, const std::vector<std::string>& exclusions);

// One body block per paragraph of a selected text, numbered from 0, without bounds.
std::vector<ReadingBlock> selectionBlocks(std::u16string_view text);

// The one trace line of a selection observation ("selection: focusedPID match=...").
std::string selectionTrace(const SelectionObservation& observation, std::int32_t frontPID);

// Throws TaskCancelled when the services' owner is gone.
void ensureOwnerAlive(const Services& services);

} // namespace TextLookup
} // namespace sayloft
