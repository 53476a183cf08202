/*
 * Finds lines of text from ink alone. Each pixel is classed as ink against the whole image's
 * background, and columns inked on nearly every row are masked out. Each run of inked rows becomes
 * one line, unless the run touches the top or bottom edge. A column scan of each line then finds
 * its left and right ink edges and the middle of each wide blank gap.
 */
#include "ocr/InkLines.h"

#include "ocr/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sayloft::InkLines {
namespace {

// A column with ink on this share of the rows or more is a border or a scroll bar, not text: it
// would join every line into one.
constexpr double kRuleShare = 0.9;

} // namespace

std::vector<Line> lines(const RgbaImage& image)
{
    if (!image.isConsistent() || image.width <= 0 || image.height <= 0)
        return {};
    const int width = image.width;
    const int height = image.height;
    const LineGeometry::Ink ink = LineGeometry::inkIn(image, ImageBox { 0, 0, double(width), double(height) });
    // Pixel ink and per-column counts are taken once here, so the rule test and every later row
    // and column scan reuse them.
    std::vector<bool> inked(std::size_t(width) * std::size_t(height), false);
    std::vector<int> columnInk(std::size_t(width), 0);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(column);
            if (ink.isInk(luminance(&image.bytes[at * 4]))) {
                inked[at] = true;
                ++columnInk[std::size_t(column)];
            }
        }
    }
    std::vector<bool> rule(std::size_t(width), false);
    for (int column = 0; column < width; ++column)
        rule[std::size_t(column)] = columnInk[std::size_t(column)] >= kRuleShare * height;
    const auto isInk = [&](int column, int row) {
        return !rule[std::size_t(column)] && inked[std::size_t(row) * std::size_t(width) + std::size_t(column)];
    };
    const auto rowHasInk = [&](int row) {
        for (int column = 0; column < width; ++column) {
            if (isInk(column, row))
                return true;
        }
        return false;
    };

    std::vector<Line> out;
    int row = 0;
    while (row < height) {
        if (!rowHasInk(row)) {
            ++row;
            continue;
        }
        Line line;
        line.top = row;
        while (row < height && rowHasInk(row))
            ++row;
        line.bottom = row;
        // The row is already past the run, so skipping here just resumes the search below it.
        if (line.top == 0 || line.bottom == height)
            continue;
        const int minimumSpace
            = std::max(2, static_cast<int>(std::lround(kWordSpaceHeights * (line.bottom - line.top))));
        line.left = width;
        // A value of -1 means no blank run is open. Blanks before the first ink column or after
        // the last never produce a space.
        int blankFrom = -1;
        for (int column = 0; column < width; ++column) {
            bool blank = true;
            for (int y = line.top; blank && y < line.bottom; ++y)
                blank = !isInk(column, y);
            if (blank) {
                if (blankFrom < 0)
                    blankFrom = column;
                continue;
            }
            if (line.left == width) {
                line.left = column;
            } else if (blankFrom >= 0 && column - blankFrom >= minimumSpace) {
                // If a blank starts at column 30 and ink resumes at 38, the space is at column 34.
                line.spaces.push_back((blankFrom + column) / 2);
            }
            blankFrom = -1;
            line.right = column + 1;
        }
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace sayloft::InkLines
