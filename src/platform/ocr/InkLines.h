#pragma once

#include "capture/RgbaImage.h"

#include <vector>

namespace sayloft {

// The lines of text an image shows, found from its ink alone before any recognition, so that a
// caller can recognise one line, or a part of one cut at a word space, at a time. Pure functions; any thread.
// Rows and columns are image pixels, y downward; every span is half-open.
namespace InkLines {

// Blank columns at least this many line heights wide part two words; the gaps between letters,
// even in monospaced text, are narrower.
inline constexpr double kWordSpaceHeights = 0.35;

// One line of ink: rows top..bottom, ink from column left to right, and the middle column of
// each word space between, left to right.
struct Line
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    std::vector<int> spaces;
    bool operator==(const Line&) const = default;
};

// Every run of rows with ink, top to bottom, as one line; a run that touches the image's top or
// bottom edge is left out, since its letters may be cut. Ink is told from the background of the
// whole image (LineGeometry::inkIn). Empty for an image without ink or whose byte count does not
// match its size.
std::vector<Line> lines(const RgbaImage& image);

} // namespace InkLines
} // namespace sayloft
