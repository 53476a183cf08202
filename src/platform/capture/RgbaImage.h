#pragma once

#include <cstdint>
#include <vector>

namespace sayloft {

// One still image in memory: `width` × `height` pixels, row by row from the top, four bytes a pixel
// in the order red, green, blue, alpha (alpha premultiplied). A row is exactly width × 4 bytes.
// Pixels that were not captured are all zero (alpha 0).
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Whether the byte count matches the size.
    bool isConsistent() const
    {
        return width > 0 && height > 0 && bytes.size() == std::size_t(width) * std::size_t(height) * 4;
    }
    bool operator==(const RgbaImage&) const = default;
};

// The luminance (0 to 255) of the pixel whose red byte `rgba` points at, in whole numbers.
inline int luminance(const std::uint8_t* rgba)
{
    return int((299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2]) / 1000u);
}

// Whether `image` is light text on a dark background: its mean luminance, sampled, is below 110.
bool isMostlyDark(const RgbaImage& image);

// The pixels of `image` in the rectangle at (x, y) of width × height; parts outside the image are zero.
RgbaImage cropped(const RgbaImage& image, int x, int y, int width, int height);
// `image` resampled to width × height (nearest pixel); an empty image for a non-positive size.
RgbaImage scaled(const RgbaImage& image, int width, int height);

} // namespace sayloft
