#pragma once

#include "Geometry.h"
#include "RecognitionRecords.h"
#include "ocr/InkLines.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace sayloft {

struct CapturedImage;

// Which parts of an image to recognise next around words already known, so that a run of words
// that stands in several places of a text is told by as few words around it as tell it: the rest
// of the known words' line on each side, then the lines above and below, one line on each side at a
// time, nearest first. Lines come from the image's ink (InkLines). Where the known words end is told
// in screen points, so that the growth can go on in a taller image of the same place. A plain value;
// any thread.
class SurroundingParts
{
public:
    // Where the known words end on one side: a point on the middle row of a line, at the column up
    // to which the line is known (screen points).
    using Edge = ScreenPoint;

    // `before` and `after`: where the known words begin and end in `image`; absent, or on no line
    // of the image, for a side that has nothing to grow.
    SurroundingParts(const CapturedImage& image, std::optional<Edge> before, std::optional<Edge> after);

    // The next parts to recognise (pixels of the image), each with up to half its line's height of
    // blank rows above and below but none of the lines next to it: the next line's worth of words
    // on each side. Recognition takes time in proportion to the width and runs on two threads, so
    // the wider of the two, where it is more than twice as wide as the other (or alone), comes in
    // two halves cut at the word space nearest its middle; the widest part first. None when both
    // sides have nothing left in the image.
    std::vector<PixelRect> next();

    // Where the known words begin and end after the parts given so far; absent for a side that had
    // nothing to grow from the start.
    std::optional<Edge> before() const;
    std::optional<Edge> after() const;

private:
    // One side's edge in the image: a line, and the column up to which it is known.
    struct Side
    {
        std::size_t line = 0;
        int column = 0;
    };
    // A run of one line's words: its columns left to right.
    struct Taken
    {
        std::size_t line = 0;
        int left = 0;
        int right = 0;
    };

    std::optional<Side> inImage(const std::optional<Edge>& edge) const;
    std::optional<Edge> onScreen(const std::optional<Side>& side) const;
    // The rest of the line before (or after) the known words, or the next line there, moving the
    // edge past it.
    std::optional<Taken> take(bool before);
    // A run in two at the word space nearest its middle; nothing for a run without one.
    std::optional<std::pair<Taken, Taken>> split(const Taken& taken) const;
    PixelRect withMargin(const Taken& taken) const;

    std::vector<InkLines::Line> m_lines;
    ScreenRect m_area;
    double m_xScale = 1;
    double m_yScale = 1;
    int m_height = 0;
    std::optional<Side> m_before;
    std::optional<Side> m_after;
};

} // namespace sayloft
