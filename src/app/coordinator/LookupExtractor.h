#pragma once

#include "Geometry.h"
#include "SelectionPolicy.h"
#include "common/CancellationFlag.h"
#include "extraction/AXCursorResult.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// What the text lookup asks of one accessibility extractor. Every call runs on that extractor's
// own serial queue (its worker thread) and resumes the awaiting coroutine on the main thread with
// the value, or rethrows the extractor's error. A call that takes a cancellation flag throws
// TaskCancelled, without asking the other application, when the flag is set before its turn on
// the queue comes; a read at the pointer that is already running stops at the next element its
// walk visits (a view it scrolled put back first), so that the queue is soon free for the next
// request. Used and owned on the main thread.
class LookupExtractor
{
public:
    LookupExtractor() = default;
    virtual ~LookupExtractor() = default;
    LookupExtractor(const LookupExtractor&) = delete;
    LookupExtractor& operator=(const LookupExtractor&) = delete;

    // The focused element of the frontmost application and its selection; never fails.
    virtual QCoro::Task<SelectionObservation> observeSelection(std::int32_t frontPID, ScreenPoint point) = 0;
    // The text at the pointer from the pointed word on, quick or full; absent when there is none.
    // `bundleFolder` is the folder of the application's executable. Throws the secureField
    // ReadingError over a password field.
    virtual QCoro::Task<std::optional<AXCursorResult>> extractAtCursor(std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> bundleFolder, bool quick, CancellationFlag cancelled)
        = 0;
    // The full read at the pointer of a reading that goes on progressively: as extractAtCursor with
    // `quick` false, except that in a document that lists only what is on screen it scrolls nothing,
    // ends at the window's bottom with `continuesBelowView` and keeps its place there for
    // readNextPage(). Forgets the place an earlier reading kept.
    virtual QCoro::Task<std::optional<AXCursorResult>> extractOnScreen(std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> bundleFolder, CancellationFlag cancelled)
        = 0;
    // Brings the next part of the document of the last extractOnScreen() into view (a page down, as
    // a person scrolling would) and answers the blocks of the paragraphs it shows after the last
    // one read; empty once the document's end has come, or when no place was kept. Throws
    // TaskCancelled as extractAtCursor does; the view stays where it was scrolled.
    virtual QCoro::Task<std::vector<ReadingBlock>> readNextPage(CancellationFlag cancelled) = 0;
    // Scrolls the document that readNextPage() scrolled back to where the user had the view; nothing
    // when it scrolled nothing. Never fails.
    virtual QCoro::Task<> putViewBack() = 0;
    // The application that has the keyboard, as the accessibility layer tells it; absent when it
    // cannot tell. Never fails.
    virtual QCoro::Task<std::optional<std::int32_t>> focusedApplication() = 0;
    // The text of the application's focused element from its text cursor on; absent when there is
    // none. Throws the secureField ReadingError over a password field.
    virtual QCoro::Task<std::optional<AXCursorResult>> extractAtTextCursor(std::int32_t pid) = 0;
    // The whole text of the application's focused element (up to the extractor's continuation
    // limit) as a refinement hint, so that words seen on screen can be found in it and read on from
    // there; its frame is the element's as the application tells it, which may be wrong where
    // the application cannot know its place on screen. Absent when the element holds no text.
    // Throws the secureField ReadingError over a password field.
    virtual QCoro::Task<std::optional<AnchorRefinementHint>> focusedTextHint(std::int32_t pid) = 0;
    // Whether the application's focused element is a password field; the application gets 0.5 s
    // to answer. False when it does not answer.
    virtual QCoro::Task<bool> isFocusSecure(std::int32_t pid) = 0;
    // The frames of the interface controls of the application's window at `window` (points).
    virtual QCoro::Task<std::vector<ScreenRect>> uiControlFrames(
        std::int32_t pid, ScreenRect window, CancellationFlag cancelled)
        = 0;
    // The editor area of the focused Google Docs document of the process, or absent.
    virtual QCoro::Task<std::optional<ScreenRect>> googleDocsEditorFrame(std::int32_t pid) = 0;
    // The frames of that document's pages that intersect `visible`.
    virtual QCoro::Task<std::vector<ScreenRect>> googleDocsPageFrames(std::int32_t pid, ScreenRect visible) = 0;
    // The host of the web page shown where `point` lies in the application's window ("news.example.org"),
    // or absent when there is no web page there.
    virtual QCoro::Task<std::optional<std::string>> webHost(std::int32_t pid, ScreenPoint point) = 0;

    // One line of the extraction trace ("area: detail"); returns at once.
    virtual void trace(std::string_view line) = 0;
    // Whether excerpts of read text may reach the trace (the "devLogExcerpts" switch).
    virtual bool logsExcerpts() const = 0;

    // The processes of the applications whose windows are on screen, as the accessibility layer
    // tells them; empty when it cannot tell. Never fails.
    virtual QCoro::Task<std::vector<std::int32_t>> shownApplications() = 0;
    // The whole text the application shows, as focusedTextHint() gives it: its focused element's
    // when that holds text, else its largest text area on screen. For an application that is not
    // known to have the keyboard. Absent when it shows no text, or when its focused element is a
    // password field, which is never read.
    virtual QCoro::Task<std::optional<AnchorRefinementHint>> shownTextHint(std::int32_t pid) = 0;
};

} // namespace sayloft
