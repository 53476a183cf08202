#pragma once

#include "shell/selftest/SelfTestDeps.h"

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class ManualClock;

namespace test {

// The self test's parts scripted for the driver's tests. The pages are blank images of the right
// pixel size; recognition answers the lines a good recogniser would give for each page (a cut-out
// part of page 2 gives the lines wholly inside it) and moves the manual clock on by the time it
// "took"; reading order and highlight detection are the real ones unless a case scripts them. Calls
// are counted from 0 in the order the self test makes them. Main thread.
class ScriptedSelfTestParts final : public SelfTestParts
{
public:
    using Paces = std::map<PacePreset, std::int64_t>;

    explicit ScriptedSelfTestParts(ManualClock& clock);
    // A calibration still waiting ends here, so that its task does not outlive the test.
    ~ScriptedSelfTestParts() override;

    // Scripting.
    std::vector<int> undrawnPages; // 1, 2, 3
    bool page3WithoutPixels = false; // page 3 comes back with a size but no bytes
    std::map<int, std::string> recognitionErrors; // by recognition call
    std::map<int, double> recognitionSeconds; // by recognition call; else by page (see .cpp)
    std::vector<OCRLine> page1Lines;
    std::vector<OCRLine> page2Lines;
    std::vector<OCRLine> page3Lines;
    std::map<int, ReadingError> readErrors; // by read call
    // Replaces the real reading order for every read when set.
    std::function<std::variant<OCRReadingResult, ReadingError>(const std::vector<OCRLine>&, ScreenPoint)> readScript;
    std::optional<std::u16string> highlighted;
    std::size_t voices = 12;
    // The calibration's result; nothing: it never ends by itself (see finishCalibration).
    std::optional<Paces> paces;

    // Ends a calibration that was left waiting, with `result`.
    void finishCalibration(Paces result);
    bool isCalibrationWaiting() const;
    int recognitionCount() const { return m_recognitions; }

    std::optional<RgbaImage> render(const std::vector<std::u16string>& paragraphs,
        const std::vector<std::u16string>& sidebar, QSizeF size) override;
    std::optional<RgbaImage> renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size) override;
    std::optional<RgbaImage> renderHighlighted(QSizeF size) override;
    std::variant<std::vector<OCRLine>, std::string> recognizeText(const RgbaImage& image, ScreenRect area) override;
    std::variant<OCRReadingResult, ReadingError> read(const std::vector<OCRLine>& lines, ScreenPoint pointer) override;
    bool isSingleColumn(const std::vector<OCRLine>& lines) override;
    std::vector<ReadingBlock> orderedBlocks(const std::vector<OCRLine>& lines) override;
    std::optional<std::u16string> selectedText(const std::vector<OCRLine>& lines, const PixelBuffer& image) override;
    std::size_t voiceCount() override { return voices; }
    QCoro::Task<Paces> measurePaces() override;

    // The lines a recogniser gives for each page: every paragraph on two lines, word boxes evenly
    // spaced, at the pages' own places.
    static std::vector<OCRLine> sidebarPageLines();
    static std::vector<OCRLine> columnPageLines();
    static std::vector<OCRLine> highlightPageLines();
    // Paces that pass both checks.
    static Paces risingPaces();

private:
    struct Gate
    {
        std::coroutine_handle<> waiter;
        Paces result;
    };
    struct GateAwaiter
    {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiter = waiter; }
        Paces await_resume() const { return gate->result; }
    };

    std::optional<RgbaImage> page(int number, QSizeF size) const;

    ManualClock& m_clock;
    int m_recognitions = 0;
    int m_reads = 0;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

} // namespace test
} // namespace sayloft
