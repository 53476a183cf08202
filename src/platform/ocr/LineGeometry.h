#pragma once

#include "capture/RgbaImage.h"
#include "ocr/TextRecognizer.h"

#include <optional>

namespace sayloft {

// Where a recognised line of text sits, measured on the image's own pixels. A recogniser boxes the
// ink, so a line without descenders comes out lower than one with them; the reading order needs
// the line box instead: from the ascender line down to the descender line, the same for every line
// of one font whatever letters it holds. It follows from the baseline and the x-height. Pure
// functions; any thread. Boxes and rows are image pixels, y downward.
namespace LineGeometry {

// How the text's ink differs from the background around it, either way round (dark on light or
// light on dark).
struct Ink
{
    int background = 255; // luminance 0 to 255
    int threshold = 256; // a pixel whose luminance differs from the background by this much or more is ink

    bool isInk(int luminance) const;
};

// The ink of the text in `box`: the background is the box's most common luminance, and ink lies
// at least half-way from it to the most distant luminance. No pixel counts as ink in a box without
// contrast, or one that lies outside the image.
Ink inkIn(const RgbaImage& image, const ImageBox& box);

// Which letters a line holds: x-height letters, or only capitals and figures (which stand at the
// cap height).
enum class LetterCase { Lowercase, CapitalsOnly };

// The body height of the line in `box` standing on `baseline` (the first row below its letters),
// from the heights above the baseline at which its ink columns top out: the lowest height that
// clearly many columns reach. That is the x-height of lower-case text, and the cap height of text
// of capitals and figures only; dashes and dots do not count. Nothing when no column has ink.
std::optional<int> bodyHeight(const RgbaImage& image, const ImageBox& box, int baseline, const Ink& ink);

// The x-height (whole pixels) of text whose body height (see bodyHeight) is `height`.
double xHeightOf(int height, LetterCase letters);

// The line box of text standing on `baseline` whose body height is `height`: the left edge and
// width of `inkBox`, from the ascender line down to the descender line, in whole pixels.
ImageBox lineBox(const ImageBox& inkBox, int baseline, int height, LetterCase letters);

// The widest run of neighbouring columns of `box` (its edges rounded down to whole pixels) without
// even faint ink: no pixel lies a quarter of the way from the background to the farthest shade,
// so that a thin stroke that anti-aliasing spread over two light columns still ends a blank. 0
// when every column has ink, when `ink` tells no ink from the background, or when the box lies
// outside the image.
int widestBlank(const RgbaImage& image, const ImageBox& box, const Ink& ink);

// The box of a full stop standing on `baseline` just after `right`, the right edge of a line's ink,
// which a recogniser dropped: a faint dot of a few pixels there is easily taken for noise. It is the
// only ink (faint ink included) within an x-height to the right of `right`, in the x-height band and
// the two rows below it; no wider or higher than a third of the x-height (3 pixels in a small
// font); with its bottom row on the row above the baseline, give or take one. Nothing when there is
// no such dot.
std::optional<ImageBox> trailingFullStop(
    const RgbaImage& image, double right, int baseline, double xHeight, const Ink& ink);

// The box of a full stop that a terminal wrapped alone onto the row below a line whose ink is
// `lineInk`, standing on `baseline`, rows `pitch` apart (the line's height): a dot, as
// trailingFullStop tells one, that begins no more than an x-height right of the line's left edge
// and is the only mark on its row, in the x-height band and the two rows below it, from an x-height
// left of the line to the image's right edge. Nothing when there is no such dot.
std::optional<ImageBox> wrappedFullStop(
    const RgbaImage& image, const ImageBox& lineInk, int baseline, double pitch, double xHeight, const Ink& ink);

// Whether the ink in `box` is one bullet: a filled, round or square dot lower than the x-height
// `xHeight`, centred in the x-height band above `baseline`.
bool isBullet(const RgbaImage& image, const ImageBox& box, int baseline, double xHeight, const Ink& ink);

} // namespace LineGeometry
} // namespace sayloft
