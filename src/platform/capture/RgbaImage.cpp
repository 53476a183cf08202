/*
 * Helpers over images of 4 bytes a pixel stored row by row: a sampled darkness test, a crop that
 * leaves zeros wherever it falls outside the source, and a nearest-neighbour resize. Crop and
 * resize give an empty image for a non-positive size, and a zeroed image of the asked size when
 * isConsistent() fails.
 */
#include "capture/RgbaImage.h"

#include <algorithm>
#include <cstring>

namespace sayloft {

namespace {

// Mean luminance below this (0 to 255) marks an image as light text on a dark background.
constexpr int kDarkImageLuminance = 110;

} // namespace

bool isMostlyDark(const RgbaImage& image)
{
    // Every 16th pixel is plenty for an average.
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    // The bound keeps all four bytes of the last pixel read in range; an image with no pixels
    // gives count 0, so false.
    for (std::size_t i = 0; i + 3 < image.bytes.size(); i += 64) {
        sum += std::uint64_t(luminance(&image.bytes[i]));
        ++count;
    }
    return count > 0 && sum / count < kDarkImageLuminance;
}

RgbaImage cropped(const RgbaImage& image, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    RgbaImage out { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 0) };
    if (!image.isConsistent())
        return out;
    const int x0 = std::max(0, x);
    const int x1 = std::min(image.width, x + width);
    for (int row = std::max(0, y); row < std::min(image.height, y + height); ++row) {
        // The columns are the same for every row, so an area that misses the source sideways
        // copies nothing: x = -10, width 5 gives x1 = -5 < x0 = 0.
        if (x0 >= x1)
            break;
        // The output's origin is (x, y) in the source, so the destination shifts by (row - y, x0 -
        // x).
        std::memcpy(&out.bytes[(std::size_t(row - y) * width + std::size_t(x0 - x)) * 4],
            &image.bytes[(std::size_t(row) * image.width + std::size_t(x0)) * 4], std::size_t(x1 - x0) * 4);
    }
    return out;
}

RgbaImage scaled(const RgbaImage& image, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    if (width == image.width && height == image.height)
        return image;
    RgbaImage out { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 0) };
    if (!image.isConsistent())
        return out;
    for (int row = 0; row < height; ++row) {
        // Each output row takes source row floor(row × height ratio): a 3-row source scaled to 6
        // rows reads rows 0, 0, 1, 1, 2, 2.
        const int sy = std::min(image.height - 1, int(std::int64_t(row) * image.height / height));
        for (int column = 0; column < width; ++column) {
            const int sx = std::min(image.width - 1, int(std::int64_t(column) * image.width / width));
            std::memcpy(&out.bytes[(std::size_t(row) * width + column) * 4],
                &image.bytes[(std::size_t(sy) * image.width + sx) * 4], 4);
        }
    }
    return out;
}

} // namespace sayloft
