/*
 * Adapts the self test's parts to the running program by forwarding each call to the component
 * that does the work: the page painters, the screen reader, the reading-order engine, highlight
 * detection and the synthesizer. Painted pages pass through pixelsOf, so a page that could not be
 * made stays absent instead of becoming an empty image. Recognition failures are turned into one
 * message string. Only measurePaces keeps state between calls, the calibrator it creates.
 */
#include "shell/selftest/SystemSelfTestParts.h"

#include "ReadingOrderEngine.h"
#include "VisualSelection.h"
#include "extraction/ScreenOCR.h"
#include "shell/selftest/SelfTestPages.h"
#include "speech/PaceCalibrator.h"
#include "speech/SpeechSynthesizer.h"

namespace sayloft {

namespace {

// Turns a missing page (a bad size or a failed allocation) into a missing pixel buffer, so callers
// can check one optional.
std::optional<RgbaImage> pixelsOf(const std::optional<QImage>& image)
{
    if (!image)
        return std::nullopt;
    return SelfTestPages::toRgbaImage(*image);
}

} // namespace

SystemSelfTestParts::SystemSelfTestParts(ScreenOCR& ocr, SpeechSynthesizer& synth, Scheduler& scheduler)
    : m_ocr(ocr)
    , m_synth(synth)
    , m_scheduler(scheduler)
{
}

SystemSelfTestParts::~SystemSelfTestParts() = default;

std::optional<RgbaImage> SystemSelfTestParts::render(
    const std::vector<std::u16string>& paragraphs, const std::vector<std::u16string>& sidebar, QSizeF size)
{
    return pixelsOf(SelfTestPages::render(paragraphs, sidebar, size));
}

std::optional<RgbaImage> SystemSelfTestParts::renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size)
{
    return pixelsOf(SelfTestPages::renderColumn(paragraphs, size));
}

std::optional<RgbaImage> SystemSelfTestParts::renderHighlighted(QSizeF size)
{
    return pixelsOf(SelfTestPages::renderHighlighted(size));
}

std::variant<std::vector<OCRLine>, std::string> SystemSelfTestParts::recognizeText(
    const RgbaImage& image, ScreenRect area)
{
    ScreenOCRResult<std::vector<OCRLine>> outcome = m_ocr.recognizeText(image, area, false);
    if (auto* lines = std::get_if<std::vector<OCRLine>>(&outcome))
        return std::move(*lines);
    const ScreenOCRFailure& failure = std::get<ScreenOCRFailure>(outcome);
    // A failure that maps to a reading error reports that error's user message; any other failure
    // reports its own message.
    if (const std::optional<ReadingError> error = failure.readingError())
        return error->userMessage();
    return failure.message();
}

std::variant<OCRReadingResult, ReadingError> SystemSelfTestParts::read(
    const std::vector<OCRLine>& lines, ScreenPoint pointer)
{
    return ReadingOrderEngine::read(lines, pointer);
}

bool SystemSelfTestParts::isSingleColumn(const std::vector<OCRLine>& lines)
{
    return ReadingOrderEngine::isSingleColumn(lines);
}

std::vector<ReadingBlock> SystemSelfTestParts::orderedBlocks(const std::vector<OCRLine>& lines)
{
    return ReadingOrderEngine::orderedBlocks(lines);
}

std::optional<std::u16string> SystemSelfTestParts::selectedText(
    const std::vector<OCRLine>& lines, const PixelBuffer& image)
{
    return VisualSelection::selectedText(lines, image);
}

std::size_t SystemSelfTestParts::voiceCount()
{
    return m_synth.voices().size();
}

QCoro::Task<std::map<PacePreset, std::int64_t>> SystemSelfTestParts::measurePaces()
{
    // The calibrator lives in a member rather than a local because the returned task works on it
    // after this function returns; each call replaces the previous one.
    m_calibrator = std::make_unique<PaceCalibrator>(m_synth, m_scheduler);
    return m_calibrator->measure(std::nullopt);
}

} // namespace sayloft
