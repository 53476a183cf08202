#pragma once

#include "capture/RgbaImage.h"

#include <cstdint>
#include <vector>

namespace sayloft {

// Cuts an image into horizontal strips along blank pixel rows, so that the strips can be recognised
// one by one (or side by side on several engines) and still hold every text line whole. Pure
// functions; any thread.
namespace StripSplitter {

// Rows top..top + height - 1 of an image.
struct Strip
{
    int top = 0;
    int height = 0;
    bool operator==(const Strip&) const = default;
};

// The ink of each row: its edges (steps in luminance between pixels up to two apart) outside the
// columns where nearly every row has one, which are panel borders and divider lines. So a sidebar
// or a divider does not hide the gaps between lines, and light text on a dark background counts
// as dark on light does. A row without ink is blank. Empty for an image whose byte count does not
// match its size.
std::vector<std::uint32_t> inkPerRow(const RgbaImage& image);

// At most `maxStrips` strips, top to bottom, covering every row once. Cuts fall only in a run of
// blank rows with ink above and below it, each as near as possible to an equal share of the ink, and
// no strip is lower than `minHeight` rows. A cut falls in the middle of its run, or as near the
// middle as the strips' height allows: a run that the height rule reaches still takes a cut. An
// image without such a run (no blank row, or no ink) is one strip; an empty image gives none.
std::vector<Strip> split(const RgbaImage& image, int maxStrips, int minHeight);

// The pixels of one strip, ready for recognition on their own: where the strip was cut from the
// image, `padding` more rows of the blank row at the cut are added, since a recogniser misreads a
// line that touches the edge of its image. Row r of the result shows row r + top of the image.
struct StripImage
{
    RgbaImage image;
    int top = 0;
};
StripImage stripImage(const RgbaImage& image, Strip strip, int padding);

} // namespace StripSplitter
} // namespace sayloft
