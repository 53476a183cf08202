/*
 * Adapts the coordinator's LookupExtractor calls onto an AccessibilityExtractor. Each coroutine
 * gets the extractor through extractor(), packs its arguments by value into a work lambda and
 * awaits the extractor's run(). The work therefore executes on that extractor's worker thread, and
 * the pager and the read-on-by-pages switch are changed only inside such work. That lets
 * extractOnScreen leave a pager for readNextPage and putViewBack. trace() and logsExcerpts() are
 * the only calls that skip run(), and they do nothing when the extractor is gone.
 */
#include "coordinator/AccessibilityLookupExtractor.h"

#include "Clock.h"
#include "ax/AccessibilityBackend.h"
#include "extraction/AXFocusReading.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafReading.h"
#include "extraction/AXScrollAhead.h"
#include "extraction/AccessibilityExtractor.h"

#include <QScopeGuard>

#include <cmath>
#include <string>

namespace sayloft {

namespace {

// A wait on the queue worth a trace line: the selection question is otherwise answered at once.
constexpr double kLongQueueWait = 0.1;

// Rounds to the nearest whole millisecond. For example, 0.1234 s gives lround(123.4) = 123, shown
// as "123 ms".
std::string milliseconds(double seconds)
{
    return std::to_string(static_cast<long long>(std::lround(seconds * 1000))) + " ms";
}

} // namespace

AccessibilityLookupExtractor::AccessibilityLookupExtractor(AccessibilityExtractor& extractor)
    : m_extractor(&extractor)
{
}

AccessibilityExtractor& AccessibilityLookupExtractor::extractor() const
{
    // A QPointer becomes null once the extractor object is destroyed, so a call arriving
    // afterwards throws instead of dereferencing it.
    if (!m_extractor)
        throw WorkerStopped();
    return *m_extractor;
}

// Each coroutine below reaches `this` only before its first suspension; the work items hold the
// extractor, which outlives every item on its own queue. The work is a named local that is moved
// into run(): GCC 12 destroys a capturing lambda built inside a co_await expression twice.

QCoro::Task<SelectionObservation> AccessibilityLookupExtractor::observeSelection(
    std::int32_t frontPID, ScreenPoint point)
{
    AccessibilityExtractor* ex = &extractor();
    // Stamped on the calling thread before queueing, so the difference taken inside the work is
    // the time spent behind earlier items.
    const double asked = ex->clock().now();
    auto work = [ex, frontPID, point, asked] {
        // The question should never wait behind a read nobody wants any more: a long wait is told.
        if (const double waited = ex->clock().now() - asked; waited >= kLongQueueWait) {
            ex->trace("selection: asked after " + milliseconds(waited) + " behind earlier work on the queue");
        }
        return ex->observeSelection(frontPID, point);
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<AXCursorResult>> AccessibilityLookupExtractor::extractAtCursor(std::int32_t pid,
    ScreenPoint point, std::optional<std::filesystem::path> bundleFolder, bool quick, CancellationFlag cancelled)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid, point, bundleFolder, quick, cancelled] {
        // Checked on the worker thread before the walk, so a request cancelled while it waited in
        // the queue throws without touching the tree.
        cancelled.throwIfCancelled();
        return ex->extractAtCursor(pid, point, bundleFolder, quick, cancelled);
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<AXCursorResult>> AccessibilityLookupExtractor::extractOnScreen(
    std::int32_t pid, ScreenPoint point, std::optional<std::filesystem::path> bundleFolder, CancellationFlag cancelled)
{
    AccessibilityExtractor* ex = &extractor();
    const double asked = ex->clock().now();
    auto work = [ex, pid, point, bundleFolder, cancelled, asked] {
        // The old pager is dropped before the cancellation check, so even a read cancelled in the
        // queue leaves no earlier pager for readNextPage or putViewBack.
        ex->setPager(nullptr);
        cancelled.throwIfCancelled();
        ex->setReadsOnByPages(true);
        // Reading on by pages stays on only for this full read. The guard switches it off on
        // return and on any exception, so later extractAtCursor work on this extractor runs with
        // it off.
        const auto byPagesOnlyHere = qScopeGuard([ex] { ex->setReadsOnByPages(false); });
        const double began = ex->clock().now();
        try {
            return ex->extractAtCursor(pid, point, bundleFolder, false, cancelled);
        } catch (const TaskCancelled&) {
            // Example: queued at 5.0 s, begun at 5.3 s and cancelled at 6.1 s traces "given up
            // after 800 ms (300 ms waiting for the queue)". The rethrow passes the cancellation on
            // to the awaiting caller.
            ex->trace("full read: given up after " + milliseconds(ex->clock().now() - began) + " ("
                + milliseconds(began - asked) + " waiting for the queue)");
            throw;
        }
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::vector<ReadingBlock>> AccessibilityLookupExtractor::readNextPage(CancellationFlag cancelled)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, cancelled] {
        cancelled.throwIfCancelled();
        AXScrollAhead::Pager* pager = ex->pager();
        // Without a pager, left only by a by-pages read, there is no next page to fetch.
        if (!pager) {
            return std::vector<ReadingBlock>();
        }
        auto budget = AccessibilityExtractor::Budget::forWalk(ex->clock(), false, ex->clock().now(), cancelled);
        std::vector<AccessibilityExtractor::Leaf> leaves;
        // A false return and an empty page both count as the document's end and yield an empty
        // list.
        if (!pager->nextPage(*ex, leaves, budget) || leaves.empty()) {
            ex->trace("scroll-ahead: the document's end, after " + std::to_string(pager->pages()) + " pages");
            return std::vector<ReadingBlock>();
        }
        // leaves is non-empty here, so front() and next(begin()) are valid. The first leaf anchors
        // the blocks at offset 0 and the rest follow it.
        const std::vector<AccessibilityExtractor::Leaf> after(std::next(leaves.begin()), leaves.end());
        auto blocks = AXLeafReading::blocksFrom(leaves.front(), 0, after);
        ex->trace("scroll-ahead: page " + std::to_string(pager->pages()) + " below the window, "
            + std::to_string(blocks.size()) + " blocks");
        return blocks;
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<> AccessibilityLookupExtractor::putViewBack()
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex] {
        // Only a pager that has scrolled at least one page restores the view. With no pager, or
        // zero pages, nothing is traced or moved.
        if (AXScrollAhead::Pager* pager = ex->pager(); pager && pager->pages() > 0) {
            ex->trace("scroll-ahead: the view put back from " + std::to_string(pager->pages()) + " pages down");
            pager->putBack();
        }
    };
    co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<std::int32_t>> AccessibilityLookupExtractor::focusedApplication()
{
    AccessibilityExtractor* ex = &extractor();
    // The AXFocusReading helpers here and below receive the extractor inside the work, so their
    // walks run on its worker thread as well.
    auto work = [ex] { return AXFocusReading::focusedApplication(*ex); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<AXCursorResult>> AccessibilityLookupExtractor::extractAtTextCursor(std::int32_t pid)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid] { return AXFocusReading::fromTextCursor(*ex, pid); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<AnchorRefinementHint>> AccessibilityLookupExtractor::focusedTextHint(std::int32_t pid)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid] { return AXFocusReading::focusedTextHint(*ex, pid); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<bool> AccessibilityLookupExtractor::isFocusSecure(std::int32_t pid)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid] {
        const AXElement app = ex->backend().applicationElement(pid);
        // The timeout is set on the application element before the focused element is asked for,
        // bounding that query by kFocusTimeout (0.5 s).
        app.setMessagingTimeout(kFocusTimeout);
        const std::optional<AXElement> focused = AX::element(app, "AXFocusedUIElement");
        // No focused element counts as not secure.
        return focused && AX::isSecure(*focused);
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::vector<ScreenRect>> AccessibilityLookupExtractor::uiControlFrames(
    std::int32_t pid, ScreenRect window, CancellationFlag cancelled)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid, window, cancelled] {
        cancelled.throwIfCancelled();
        return ex->uiControlFrames(pid, window);
    };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<ScreenRect>> AccessibilityLookupExtractor::googleDocsEditorFrame(std::int32_t pid)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid] { return ex->googleDocsEditorFrame(pid); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::vector<ScreenRect>> AccessibilityLookupExtractor::googleDocsPageFrames(
    std::int32_t pid, ScreenRect visible)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid, visible] { return ex->googleDocsPageFrames(pid, visible); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<std::string>> AccessibilityLookupExtractor::webHost(std::int32_t pid, ScreenPoint point)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid, point] { return ex->webHost(pid, point); };
    co_return co_await ex->run(std::move(work));
}

void AccessibilityLookupExtractor::trace(std::string_view line)
{
    // Unlike the queued calls, a trace without an extractor is dropped instead of throwing.
    if (m_extractor)
        m_extractor->trace(line);
}

bool AccessibilityLookupExtractor::logsExcerpts() const
{
    // Returns false once the extractor is gone.
    return m_extractor && m_extractor->logsExcerpts();
}

QCoro::Task<std::vector<std::int32_t>> AccessibilityLookupExtractor::shownApplications()
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex] { return AXFocusReading::shownApplications(*ex); };
    co_return co_await ex->run(std::move(work));
}

QCoro::Task<std::optional<AnchorRefinementHint>> AccessibilityLookupExtractor::shownTextHint(std::int32_t pid)
{
    AccessibilityExtractor* ex = &extractor();
    auto work = [ex, pid] { return AXFocusReading::shownTextHint(*ex, pid); };
    co_return co_await ex->run(std::move(work));
}

} // namespace sayloft
