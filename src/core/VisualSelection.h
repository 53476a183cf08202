#pragma once

#include "Geometry.h"
#include "RecognitionRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// A background colour measured in an image, each channel on the 0 to 255 scale.
struct BackgroundColour
{
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const BackgroundColour&) const = default;
};

// A colour with whole channels, for diagnostics.
struct RGBColour
{
    std::int64_t r = 0;
    std::int64_t g = 0;
    std::int64_t b = 0;
    bool operator==(const RGBColour&) const = default;
};

// Finds highlighted text in a window image by the light blue background a selection is drawn on,
// for editors that expose neither their text nor their selection otherwise. Pure functions; every
// one answers "nothing" for a pixel buffer that is not consistent (PixelBuffer::isConsistent).
namespace VisualSelection {

// The lines whose box centre lies in at least one page frame (half-open), in their given order.
std::vector<OCRLine> onPages(const std::vector<OCRLine>& lines, const std::vector<ScreenRect>& pages);

// The highlighted text, top line first: per line from its first to its last word on selection
// blue, the punctuation after the last one included; lines joined with single spaces.
std::optional<std::u16string> selectedText(const std::vector<OCRLine>& lines, const PixelBuffer& image);

// The background of the word whose background is the most blue (largest b - r, the first on ties),
// channels truncated to whole numbers; nothing when no word has a measurable background.
std::optional<RGBColour> bluestBackground(const std::vector<OCRLine>& lines, const PixelBuffer& image);

// The mean colour of the brightest 40 per cent of a bounded grid of samples under the box (at most
// 47 x 15), which stands for the background behind the glyphs; nothing when the box covers no pixel.
std::optional<BackgroundColour> background(const ScreenRect& box, const PixelBuffer& image);

// Whether a background is the light blue of a selection.
bool isSelectionBlue(const BackgroundColour& colour);

// The offset moved on over the punctuation and non-space symbols that follow it; stops at a
// surrogate, a space, a letter or a digit.
std::int64_t trailingPunctuationEnd(std::u16string_view text, std::int64_t offset);

} // namespace VisualSelection
} // namespace sayloft
