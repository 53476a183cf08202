#pragma once

#include "ax/AXElement.h"
#include "common/SerialWorker.h"
#include "extraction/AXCursorResult.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class AccessibilityBackend;
class Clock;
class Logger;
struct SelectionObservation;
namespace AXScrollAhead {
class Pager;
}

// Reads other applications through the accessibility layer. Owns one worker thread (its serial
// queue) on which every accessibility request of its extractions runs; callers on the main thread
// await work through run(). Created and owned on the main thread by the coordinator, which keeps
// one for selections and one for the pointer so that neither waits behind the other. All members
// but run(), trace() and makeRefinementHint() are for work running on the queue.
class AccessibilityExtractor final : public QObject
{
public:
    // What the extractor needs from outside; the references must outlive it.
    struct Environment
    {
        AccessibilityBackend& backend;
        Logger& logger;
        const Clock& clock;
        // Whether excerpts of read text may reach the log ("devLogExcerpts"); asked at each excerpt.
        std::function<bool()> logsExcerpts;
        // Blocks the worker thread for a number of seconds.
        std::function<void(double seconds)> blockQueue;
        // Whether a file or folder exists; false when it cannot be told.
        std::function<bool(const std::filesystem::path&)> fileExists;
    };
    // Real waits and the real file system.
    static Environment standardEnvironment(
        AccessibilityBackend& backend, Logger& logger, const Clock& clock, std::function<bool()> logsExcerpts);

    static constexpr std::int64_t kMaxContinuationUTF16 = 200000; // UTF-16 units read after the pointed character
    static constexpr std::int64_t kMaxNodes = 6000; // node allowance of a full leaf walk
    static constexpr double kWalkDeadline = 1.5; // seconds allowed to a full leaf walk
    static constexpr double kMessagingTimeout = 0.5; // seconds, on application and hit elements
    // Applications built on Chromium or Electron, recognised by one of these next to their executable.
    static constexpr std::array<std::string_view, 7> kFrameworkNames { "Electron Framework.framework",
        "Google Chrome Framework.framework", "Chromium Framework.framework", "Microsoft Edge Framework.framework",
        "Brave Browser Framework.framework", "Arc Framework.framework", "Vivaldi Framework.framework" };

    // The last usable Google Docs editor frame and when it was found (clock seconds).
    struct DocsEditorCache
    {
        std::int32_t pid = 0;
        ScreenRect frame;
        double at = 0;
    };

    // Leaf walk and tables: one text leaf of a walk and what one walk may still spend (AXLeafWalk.h).
    struct Leaf;
    class Budget;

    explicit AccessibilityExtractor(Environment environment, QObject* parent = nullptr);
    ~AccessibilityExtractor() override;

    // Runs `work` on this extractor's queue and resumes the caller with its value or rethrows its
    // exception (WorkerStopped when the extractor went away first). Does not watch cancellation.
    template <typename Work> auto run(Work work) { return m_queue.run(std::move(work)); }
    bool isOnQueue() const { return m_queue.isCurrentThread(); }
    QThread* queueThread() const { return m_queue.thread(); }

    AccessibilityBackend& backend() const { return m_env.backend; }
    const Clock& clock() const { return m_env.clock; }

    // Blocks the queue for `seconds`: a program asked to show something draws it a moment later.
    void pause(double seconds) const;

    // One trace line, "area: detail", in the "ax" category. Any thread.
    void trace(std::string_view line) const;
    bool logsExcerpts() const;
    // A trace line that carries read text: written only while excerpts are allowed.
    void traceExcerpt(std::string_view line) const;

    // Switches an application built on Chromium or Electron to full accessibility, once per
    // process: `folder` is the folder of its executable; without one nothing is done or recorded.
    void enableManualAccessibilityIfNeeded(
        const AXElement& app, std::int32_t pid, std::optional<std::filesystem::path> folder);
    // The folder of a process's executable, read from <procRoot>/<pid>/exe; absent when unreadable.
    static std::optional<std::filesystem::path> applicationFolder(
        std::int32_t pid, const std::filesystem::path& procRoot = "/proc");
    // "role/subrole", either alone, or empty: for trace lines (UTF-8).
    std::string describe(const AXElement& element) const;

    // The element at a point of an application, with its messaging time-out set; absent (and
    // traced) when there is none after one retry for a busy application, or for one that still
    // answers after the hit test met an element that is gone.
    std::optional<AXElement> hitTest(const AXElement& app, ScreenPoint point);
    // The element and its ancestors, innermost first, up to the application, at most `max` of them.
    std::vector<AXElement> ancestors(const AXElement& element, int max);
    // Below which element of an ancestor chain (innermost first) the leaf walk collects text: a
    // landmark, a web area, a sheet, else the outermost scroll area below the window.
    std::optional<AXElement> contentRoot(const std::vector<AXElement>& chain);

    // A refinement hint whose blocksFromLeafOffset runs `blocksFromOffset` on this queue, and whose
    // characterBoxes asks `leaf` (the element whose text leafText is) for its characters' bounds.
    AnchorRefinementHint makeRefinementHint(std::u16string leafText, ScreenRect leafFrame,
        std::function<std::vector<ReadingBlock>(std::int64_t offset)> blocksFromOffset, AXElement leaf = {});

    const std::set<std::int32_t>& manualAXEnabled() const { return m_manualAXEnabled; }
    bool quickWalk() const { return m_quickWalk; }
    void setQuickWalk(bool quick) { m_quickWalk = quick; }
    // The running extraction's cancellation flag: its walks stop at their next element once set.
    const CancellationFlag& cancellation() const { return m_cancellation; }
    void setCancellation(CancellationFlag cancelled) { m_cancellation = std::move(cancelled); }
    // Throws TaskCancelled once the running extraction's flag is set. Called between the steps of
    // an extraction, each a few requests, so that a read nobody wants any more gives the queue up
    // at its next step instead of finishing a hit test, a chain or a text view first.
    void throwIfCancelled() const { m_cancellation.throwIfCancelled(); }
    // Whether a full read stops at the window's bottom and keeps its place there (pager()) instead
    // of scrolling the whole document below the window at once.
    bool readsOnByPages() const { return m_readsOnByPages; }
    void setReadsOnByPages(bool byPages) { m_readsOnByPages = byPages; }
    // Where the last full read by pages stopped below the window; null when it did not stop there.
    AXScrollAhead::Pager* pager() const { return m_pager.get(); }
    void setPager(std::unique_ptr<AXScrollAhead::Pager> pager);
    const std::optional<DocsEditorCache>& docsEditorCache() const { return m_docsEditorCache; }
    void setDocsEditorCache(DocsEditorCache entry) { m_docsEditorCache = entry; }

    // ---- Reading operations: text at the pointer, text views, selection, control frames, Google Docs.
    // Each runs on the queue (inside run()) and is defined next to its logic (AXTextAtPointer.cpp,
    // AXTextView.cpp, AXSelectionObserver.cpp, AXControlFrames.cpp, AXGoogleDocs.cpp).

    // The text under the pointer from the pointed word on; absent when accessibility offers none
    // there. Throws the secureField ReadingError over a password field. `folder` is the folder of
    // the application's executable (see enableManualAccessibilityIfNeeded). Throws TaskCancelled
    // at the walk's next element once `cancelled` is set; a view scrolled on the way is put back.
    std::optional<AXCursorResult> extractAtCursor(std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> folder, bool quick, CancellationFlag cancelled = {});
    // An element read as a text view at the pointer, or absent.
    std::optional<AXCursorResult> readTextView(const AXElement& element, ScreenPoint point);
    // What is selected in the frontmost application; never fails.
    SelectionObservation observeSelection(std::int32_t frontPID, ScreenPoint point);
    // The frames of the interface controls of the application's window at `window`.
    std::vector<ScreenRect> uiControlFrames(std::int32_t pid, ScreenRect window);
    // The host name (UTF-8) of the web page under a point, or absent.
    std::optional<std::string> webHost(std::int32_t pid, ScreenPoint point);
    // The editor area of the focused Google Docs document, or absent; cached for 30 s per process.
    std::optional<ScreenRect> googleDocsEditorFrame(std::int32_t pid);
    // The frames of the focused Google Docs document's pages that intersect `visible`.
    std::vector<ScreenRect> googleDocsPageFrames(std::int32_t pid, ScreenRect visible);

private:
    SerialWorker m_queue; // stopped first in the destructor: running work may use the fields below
    Environment m_env;
    std::set<std::int32_t> m_manualAXEnabled; // processes already examined, whether or not switched
    bool m_quickWalk = false;
    CancellationFlag m_cancellation;
    bool m_readsOnByPages = false;
    std::unique_ptr<AXScrollAhead::Pager> m_pager;
    std::optional<DocsEditorCache> m_docsEditorCache;
};

} // namespace sayloft
