#pragma once

#include "coordinator/LookupExtractor.h"

#include <QPointer>

namespace sayloft {

class AccessibilityExtractor;

// The lookup's calls on a real accessibility extractor, each through its run(). Holds the
// extractor weakly: once it is gone, every call throws WorkerStopped and traces go nowhere.
// Main thread; owned next to the extractor (AccessibilityExtractors).
class AccessibilityLookupExtractor final : public LookupExtractor
{
public:
    explicit AccessibilityLookupExtractor(AccessibilityExtractor& extractor);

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
    void trace(std::string_view line) override;
    bool logsExcerpts() const override;
    QCoro::Task<std::vector<std::int32_t>> shownApplications() override;
    QCoro::Task<std::optional<AnchorRefinementHint>> shownTextHint(std::int32_t pid) override;

    // How long the application may take to say which element has the focus, in seconds.
    static constexpr double kFocusTimeout = 0.5;

private:
    // The extractor; throws WorkerStopped when it is gone.
    AccessibilityExtractor& extractor() const;

    QPointer<AccessibilityExtractor> m_extractor;
};

} // namespace sayloft
