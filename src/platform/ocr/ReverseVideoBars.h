#pragma once

#include "capture/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sayloft {

// Finds the bars of light text on a dark background inside a light image (a pager's prompt, a
// selected line, a highlighted menu entry) and turns them into dark text on light, so that a
// recogniser sees one kind of page. Left as it is, such a bar beside a line of ordinary text takes
// that line with it. Pure functions; any thread. Bars and rows are image pixels, y downward.
namespace ReverseVideoBars {

// Columns [x0, x1) of rows [top, bottom).
struct Bar
{
    int x0 = 0;
    int x1 = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const Bar&) const = default;
};

// How a bar crosses rows that its text fills more than half of. A highlighted word of a few
// letters has no blank between them to keep every row of its bar dark: the row along the tops of
// its small letters ("over", "dog") is mostly light, and the bar would end there, its letters cut
// in two. A bar crosses up to `rows` such rows in a row when each is at least `darkShare` dark and
// the row after them is dark enough to belong to the bar again. Crosses none by default.
struct Bridge
{
    int rows = 0;
    double darkShare = 0.5;
};

// The bars of `image`, in the order their runs were met, row by row from the top. A bar starts at
// a run of `minRun` or more dark pixels in one row (40 by default: far wider than any glyph stroke
// at screen sizes; a terminal's highlighted word of three letters is 18 in its smallest font) and
// takes the rows above and below it in which at least half its columns are dark, and the rows that
// `bridge` lets it cross between two such rows. It holds at least 6 rows, at least 2% of its pixels
// are light (a rule or a solid shape holds no text), and it is not the whole image. No two bars
// share a pixel: a run starts no bar where an earlier search holds it, and a bar takes no row of
// which an earlier search holds any of its columns, so a bar that touches another one ends at the
// other's edge. Takes time in proportion to the image's size. Empty for an image whose byte count
// does not match its size.
std::vector<Bar> find(const RgbaImage& image, int minRun = 40, Bridge bridge = {});

// Inverts the colours of `count` pixels from the one whose red byte `rgba` points at, alpha kept.
void invertPixels(std::uint8_t* rgba, std::size_t count);

// `image` with the colours of every bar inverted, alpha kept; nothing when it has no bar.
std::optional<RgbaImage> withBarsInverted(const RgbaImage& image);

} // namespace ReverseVideoBars
} // namespace sayloft
