#include "ScriptedLookupExtractor.h"

#include "common/SerialWorker.h"

#include <QTimer>

#include <algorithm>

namespace sayloft::test {

// A later call of the same name replaces the stored flag, so finish and wasCancelled see the
// newest one. The hook runs before the caller suspends, so a hook that holds this call's own name
// makes this very call park.
ScriptedLookupExtractor::Turn ScriptedLookupExtractor::begin(
    const std::string& call, std::int32_t pid, CancellationFlag cancelled)
{
    m_calls.push_back(call);
    events.push_back(call + " " + std::to_string(pid));
    m_flags[call] = cancelled;
    // Skipped both when no hook is registered and when the stored std::function is empty.
    if (const auto hook = m_hooks.find(call); hook != m_hooks.end() && hook->second)
        hook->second();
    return Turn { this, call };
}

void ScriptedLookupExtractor::finish(const std::string& call)
{
    // Reads the flag when the call answers, not when it was made; begin has always stored an entry
    // for this name by now.
    events.push_back(call + (m_flags[call].isCancelled() ? " done cancelled" : " done"));
}

void ScriptedLookupExtractor::park(const std::string& call, std::coroutine_handle<> waiter)
{
    // Equal keys in the multimap keep their insertion order, so several held calls of one name are
    // later resumed in the order they parked.
    if (m_held.contains(call)) {
        m_parked.emplace(call, waiter);
        return;
    }
    // Resuming from a timer rather than inline means no caller ever gets its answer before control
    // returns to the event loop; tying the timer to m_context drops the resume if the extractor is
    // destroyed first.
    QTimer::singleShot(0, &m_context, [waiter] { waiter.resume(); });
}

void ScriptedLookupExtractor::release(const std::string& call)
{
    // Lifting the hold first lets later calls of that name answer without waiting; releasing a
    // name with nothing parked does nothing else.
    m_held.erase(call);
    const auto [first, last] = m_parked.equal_range(call);
    for (auto it = first; it != last; ++it) {
        const std::coroutine_handle<> waiter = it->second;
        // The handle is copied into the lambda, so erasing the entries below does not affect the
        // scheduled resumes.
        QTimer::singleShot(0, &m_context, [waiter] { waiter.resume(); });
    }
    m_parked.erase(call);
}

std::vector<std::string> ScriptedLookupExtractor::calls() const
{
    return m_calls;
}

bool ScriptedLookupExtractor::wasCalled(const std::string& call) const
{
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

bool ScriptedLookupExtractor::wasCancelled(const std::string& call) const
{
    const auto it = m_flags.find(call);
    // A name never called counts as not cancelled.
    return it != m_flags.end() && it->second.isCancelled();
}

QCoro::Task<SelectionObservation> ScriptedLookupExtractor::observeSelection(std::int32_t frontPID, ScreenPoint)
{
    Turn turn = begin("observeSelection", frontPID);
    co_await turn;
    finish("observeSelection");
    // Copies here and below: this QCoro moves out of a member given to co_return, which would leave
    // the script empty for the next call.
    co_return SelectionObservation(observation);
}

QCoro::Task<std::optional<AXCursorResult>> ScriptedLookupExtractor::extractAtCursor(std::int32_t pid, ScreenPoint,
    std::optional<std::filesystem::path> bundleFolder, bool quick, CancellationFlag cancelled)
{
    const std::string call = quick ? "quick" : "full";
    bundleFolders.push_back(bundleFolder);
    Turn turn = begin(call, pid, cancelled);
    co_await turn;
    finish(call);
    // The error is checked after finish, so events show the answer even when the call throws, and
    // a set error wins over the scripted result.
    if (const std::optional<ReadingError>& error = quick ? quickError : fullError)
        throw *error;
    co_return std::optional<AXCursorResult>(quick ? quickResult : fullResult);
}

QCoro::Task<std::optional<AXCursorResult>> ScriptedLookupExtractor::extractOnScreen(
    std::int32_t pid, ScreenPoint point, std::optional<std::filesystem::path> bundleFolder, CancellationFlag cancelled)
{
    // Passes quick as false, so this read is logged as "full", appends to bundleFolders and
    // answers with fullResult or fullError.
    co_return co_await extractAtCursor(pid, point, std::move(bundleFolder), false, std::move(cancelled));
}

QCoro::Task<std::vector<ReadingBlock>> ScriptedLookupExtractor::readNextPage(CancellationFlag cancelled)
{
    Turn turn = begin("nextPage", 0, cancelled);
    co_await turn;
    finish("nextPage");
    // Once the script runs out, every further call answers an empty page.
    if (pages.empty())
        co_return std::vector<ReadingBlock>();
    // Each page is moved out and removed, so it is served only once.
    std::vector<ReadingBlock> page = std::move(pages.front());
    pages.erase(pages.begin());
    co_return page;
}

QCoro::Task<> ScriptedLookupExtractor::putViewBack()
{
    Turn turn = begin("putViewBack", 0);
    co_await turn;
    finish("putViewBack");
}

QCoro::Task<std::optional<std::int32_t>> ScriptedLookupExtractor::focusedApplication()
{
    Turn turn = begin("focusedApplication", 0);
    co_await turn;
    finish("focusedApplication");
    co_return focusedPID;
}

QCoro::Task<std::optional<AXCursorResult>> ScriptedLookupExtractor::extractAtTextCursor(std::int32_t pid)
{
    Turn turn = begin("textCursor", pid);
    co_await turn;
    finish("textCursor");
    if (textCursorError)
        throw *textCursorError;
    co_return std::optional<AXCursorResult>(textCursorResult);
}

QCoro::Task<std::optional<AnchorRefinementHint>> ScriptedLookupExtractor::focusedTextHint(std::int32_t pid)
{
    Turn turn = begin("focusedTextHint", pid);
    co_await turn;
    finish("focusedTextHint");
    // Shares textCursorError with extractAtTextCursor, so one setting makes both calls throw.
    if (textCursorError)
        throw *textCursorError;
    // A copy: the caller may take the hint apart, and the next lookup asks for it again.
    co_return std::optional<AnchorRefinementHint>(focusedHint);
}

QCoro::Task<bool> ScriptedLookupExtractor::isFocusSecure(std::int32_t pid)
{
    Turn turn = begin("isFocusSecure", pid);
    co_await turn;
    finish("isFocusSecure");
    co_return focusSecure;
}

QCoro::Task<std::vector<ScreenRect>> ScriptedLookupExtractor::uiControlFrames(
    std::int32_t pid, ScreenRect, CancellationFlag cancelled)
{
    Turn turn = begin("uiControlFrames", pid, cancelled);
    co_await turn;
    finish("uiControlFrames");
    // Fails whether or not the cancellation flag is set.
    if (controlFramesFail)
        throw WorkerStopped();
    co_return std::vector<ScreenRect>(controlFrames);
}

QCoro::Task<std::optional<ScreenRect>> ScriptedLookupExtractor::googleDocsEditorFrame(std::int32_t pid)
{
    Turn turn = begin("googleDocsEditorFrame", pid);
    co_await turn;
    finish("googleDocsEditorFrame");
    co_return docsEditor;
}

QCoro::Task<std::vector<ScreenRect>> ScriptedLookupExtractor::googleDocsPageFrames(std::int32_t pid, ScreenRect)
{
    Turn turn = begin("googleDocsPageFrames", pid);
    co_await turn;
    finish("googleDocsPageFrames");
    co_return std::vector<ScreenRect>(docsPages);
}

QCoro::Task<std::optional<std::string>> ScriptedLookupExtractor::webHost(std::int32_t pid, ScreenPoint)
{
    Turn turn = begin("webHost", pid);
    co_await turn;
    finish("webHost");
    co_return std::optional<std::string>(host);
}

QCoro::Task<std::vector<std::int32_t>> ScriptedLookupExtractor::shownApplications()
{
    Turn turn = begin("shownApplications", 0);
    co_await turn;
    finish("shownApplications");
    co_return std::vector<std::int32_t>(shownPIDs);
}

QCoro::Task<std::optional<AnchorRefinementHint>> ScriptedLookupExtractor::shownTextHint(std::int32_t pid)
{
    Turn turn = begin("shownTextHint", pid);
    co_await turn;
    finish("shownTextHint");
    const auto it = shownHints.find(pid);
    // A process with no entry in shownHints answers no hint.
    co_return it == shownHints.end() ? std::nullopt : std::optional<AnchorRefinementHint>(it->second);
}

} // namespace sayloft::test
