#pragma once

#include "shell/selftest/SelfTestDeps.h"

#include <memory>

namespace sayloft {

class PaceCalibrator;
class ScreenOCR;
class SpeechSynthesizer;

// The self test's parts as the program runs them: the page painters, the screen reader's
// recognition, the reading-order engine, highlight detection, the system voices and a pace
// calibrator of its own. Main thread; the mode that runs the self test owns it and keeps the
// screen reader, synthesizer and scheduler alive beyond it.
class SystemSelfTestParts final : public SelfTestParts
{
public:
    SystemSelfTestParts(ScreenOCR& ocr, SpeechSynthesizer& synth, Scheduler& scheduler);
    ~SystemSelfTestParts() override;

    std::optional<RgbaImage> render(const std::vector<std::u16string>& paragraphs,
        const std::vector<std::u16string>& sidebar, QSizeF size) override;
    std::optional<RgbaImage> renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size) override;
    std::optional<RgbaImage> renderHighlighted(QSizeF size) override;

    std::variant<std::vector<OCRLine>, std::string> recognizeText(const RgbaImage& image, ScreenRect area) override;

    std::variant<OCRReadingResult, ReadingError> read(const std::vector<OCRLine>& lines, ScreenPoint pointer) override;
    bool isSingleColumn(const std::vector<OCRLine>& lines) override;
    std::vector<ReadingBlock> orderedBlocks(const std::vector<OCRLine>& lines) override;

    std::optional<std::u16string> selectedText(const std::vector<OCRLine>& lines, const PixelBuffer& image) override;

    std::size_t voiceCount() override;
    // Measures with the default voice on a calibrator made for this run, which this object keeps.
    QCoro::Task<std::map<PacePreset, std::int64_t>> measurePaces() override;

private:
    ScreenOCR& m_ocr;
    SpeechSynthesizer& m_synth;
    Scheduler& m_scheduler;
    std::unique_ptr<PaceCalibrator> m_calibrator;
};

} // namespace sayloft
