#pragma once

#include "ReadingRecords.h"
#include "coordinator/LookupExtractor.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sayloft::test {

// A lookup extractor that answers from a table. Every call is recorded, runs its hook (if any),
// and answers on a later turn of the event loop, as a real extractor's queue would; a held call
// waits until the test releases it. Calls are named "observeSelection", "quick" and "full" (the
// two reads at the pointer; the full read on screen is "full" too), "nextPage", "putViewBack", "focusedApplication",
// "textCursor", "focusedTextHint", "isFocusSecure", "uiControlFrames", "googleDocsEditorFrame", "googleDocsPageFrames",
// "webHost", "shownApplications" and "shownTextHint". Main thread only.
class ScriptedLookupExtractor final : public LookupExtractor
{
public:
    // The table of answers.
    SelectionObservation observation;
    std::optional<AXCursorResult> quickResult;
    std::optional<AXCursorResult> fullResult;
    std::optional<ReadingError> quickError;
    std::optional<ReadingError> fullError;
    std::vector<std::vector<ReadingBlock>> pages; // what each readNextPage() brings, in order; then none
    bool focusSecure = false;
    std::optional<std::int32_t> focusedPID; // the application that has the keyboard
    std::optional<AXCursorResult> textCursorResult;
    std::optional<ReadingError> textCursorError;
    std::optional<AnchorRefinementHint> focusedHint; // the focused element's whole text
    std::vector<ScreenRect> controlFrames;
    bool controlFramesFail = false;
    std::optional<ScreenRect> docsEditor;
    std::vector<ScreenRect> docsPages;
    std::optional<std::string> host; // the web page's host
    bool excerpts = false;
    std::vector<std::int32_t> shownPIDs; // the applications whose windows are on screen
    std::map<std::int32_t, AnchorRefinementHint> shownHints; // the text each of them shows

    // What happened, in order: each call by name when made ("quick 42" with the process id) and
    // when it answered ("quick done", "quick done cancelled" when its flag was set by then).
    std::vector<std::string> events;
    std::vector<std::string> traces;

    // Runs when the call is made, before it answers.
    void onCall(const std::string& call, std::function<void()> hook) { m_hooks[call] = std::move(hook); }
    void hold(const std::string& call) { m_held.insert(call); }
    void release(const std::string& call);
    // The calls made so far, by name, in order.
    std::vector<std::string> calls() const;
    bool wasCalled(const std::string& call) const;
    // Whether the flag handed to the last call of that name is set now.
    bool wasCancelled(const std::string& call) const;

    QCoro::Task<SelectionObservation> observeSelection(std::int32_t frontPID, ScreenPoint point) override;
    QCoro::Task<std::optional<AXCursorResult>> extractAtCursor(std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> bundleFolder, bool quick, CancellationFlag cancelled) override;
    QCoro::Task<std::optional<AXCursorResult>> extractOnScreen(std::int32_t pid, ScreenPoint point,
        std::optional<std::filesystem::path> bundleFolder, CancellationFlag cancelled) override;
    QCoro::Task<std::vector<ReadingBlock>> readNextPage(CancellationFlag cancelled) override;
    QCoro::Task<> putViewBack() override;
    QCoro::Task<std::optional<std::int32_t>> focusedApplication() override;
    QCoro::Task<std::optional<AXCursorResult>> extractAtTextCursor(std::int32_t pid) override;
    QCoro::Task<std::optional<AnchorRefinementHint>> focusedTextHint(std::int32_t pid) override;
    QCoro::Task<bool> isFocusSecure(std::int32_t pid) override;
    QCoro::Task<std::vector<ScreenRect>> uiControlFrames(
        std::int32_t pid, ScreenRect window, CancellationFlag cancelled) override;
    QCoro::Task<std::optional<ScreenRect>> googleDocsEditorFrame(std::int32_t pid) override;
    QCoro::Task<std::vector<ScreenRect>> googleDocsPageFrames(std::int32_t pid, ScreenRect visible) override;
    QCoro::Task<std::optional<std::string>> webHost(std::int32_t pid, ScreenPoint point) override;
    void trace(std::string_view line) override { traces.emplace_back(line); }
    bool logsExcerpts() const override { return excerpts; }
    QCoro::Task<std::vector<std::int32_t>> shownApplications() override;
    QCoro::Task<std::optional<AnchorRefinementHint>> shownTextHint(std::int32_t pid) override;

    // The arguments of the reads at the pointer, for checks.
    std::vector<std::optional<std::filesystem::path>> bundleFolders;

private:
    struct Turn
    {
        ScriptedLookupExtractor* self;
        std::string call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { self->park(call, waiter); }
        void await_resume() const noexcept { }
    };

    // Records the call and runs its hook; the caller then awaits its turn.
    Turn begin(const std::string& call, std::int32_t pid, CancellationFlag cancelled = {});
    void finish(const std::string& call);
    void park(const std::string& call, std::coroutine_handle<> waiter);

    QObject m_context; // resumes parked calls; they die with it
    std::map<std::string, std::function<void()>> m_hooks;
    std::set<std::string> m_held;
    std::multimap<std::string, std::coroutine_handle<>> m_parked;
    std::map<std::string, CancellationFlag> m_flags;
    std::vector<std::string> m_calls;
};

} // namespace sayloft::test
