#pragma once

#include "Geometry.h"
#include "PacePreset.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "capture/RgbaImage.h"

#include <QSizeF>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

class Clock;
class Scheduler;

// What the self test runs on: the parts of the reading road it checks, behind one interface so
// that tests can drive its counting with a double; the program passes the real ones
// (SystemSelfTestParts). Every call comes on the main thread, and the synchronous ones may block it
// for their whole duration.
class SelfTestParts
{
public:
    SelfTestParts() = default;
    virtual ~SelfTestParts() = default;
    SelfTestParts(const SelfTestParts&) = delete;
    SelfTestParts& operator=(const SelfTestParts&) = delete;

    // The three page painters; nothing when an image cannot be made.
    virtual std::optional<RgbaImage> render(
        const std::vector<std::u16string>& paragraphs, const std::vector<std::u16string>& sidebar, QSizeF size)
        = 0;
    virtual std::optional<RgbaImage> renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size) = 0;
    virtual std::optional<RgbaImage> renderHighlighted(QSizeF size) = 0;

    // Accurate recognition of an image that shows `area` (page points); the lines' boxes come out in
    // the area's coordinates. The error text (UTF-8) when the recogniser cannot run.
    virtual std::variant<std::vector<OCRLine>, std::string> recognizeText(const RgbaImage& image, ScreenRect area) = 0;

    // The reading-order engine with its default settings.
    virtual std::variant<OCRReadingResult, ReadingError> read(const std::vector<OCRLine>& lines, ScreenPoint pointer)
        = 0;
    virtual bool isSingleColumn(const std::vector<OCRLine>& lines) = 0;
    virtual std::vector<ReadingBlock> orderedBlocks(const std::vector<OCRLine>& lines) = 0;

    // Highlight detection on the pixels of the recognised image.
    virtual std::optional<std::u16string> selectedText(const std::vector<OCRLine>& lines, const PixelBuffer& image) = 0;

    // The installed system voices and the words-per-minute calibration of the pace presets with the
    // default voice. The measurement may take long and may never end; a preset that failed is missing.
    virtual std::size_t voiceCount() = 0;
    virtual QCoro::Task<std::map<PacePreset, std::int64_t>> measurePaces() = 0;
};

struct SelfTestDeps
{
    SelfTestParts& parts;
    const Clock& clock; // the times printed
    Scheduler& scheduler; // the calibration's deadline
    std::ostream& out; // the report's lines
    std::ostream& log; // the run's timing summary, for benchmarks
    // What the desktop keeps from working, whatever the checks find: each a failure of its own.
    std::vector<std::string> blockers {};
};

} // namespace sayloft
