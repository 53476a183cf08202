#include "ocr/ReverseVideoBars.h"

#include <algorithm>

namespace sayloft::ReverseVideoBars {
namespace {

// A run of this many dark pixels in one row, or more, is no stroke of a glyph at screen sizes: it
// is the background of a bar set in reverse video (a pager's prompt, a selected line).
constexpr int kMinBarRun = 40;
// A bar is at least this many rows high, and at least this share of its pixels is light: a
// horizontal rule or a solid shape holds no text to read.
constexpr int kMinBarRows = 6;
constexpr double kMinBarText = 0.02;
// A row belongs to a bar while at least this share of its pixels across the bar is dark.
constexpr double kBarRowDarkShare = 0.5;

} // namespace

std::vector<Bar> find(const RgbaImage& image)
{
    if (!image.isConsistent())
        return {};
    const int width = image.width;
    const int height = image.height;
    std::vector<std::uint8_t> dark(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = luminance(&image.bytes[i * 4]) < 128;
    auto darkShare = [&](int y, int x0, int x1) {
        const std::uint8_t* row = &dark[std::size_t(y) * std::size_t(width)];
        return double(std::count(row + x0, row + x1, 1)) / double(x1 - x0);
    };

    std::vector<Bar> bars;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &dark[std::size_t(y) * std::size_t(width)];
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && row[x])
                ++x;
            const int x1 = x;
            const bool known = std::any_of(bars.begin(), bars.end(),
                [&](const Bar& b) { return y >= b.top && y < b.bottom && x0 < b.x1 && x1 > b.x0; });
            if (x1 - x0 < kMinBarRun || known)
                continue;
            Bar bar { x0, x1, y, y + 1 };
            while (bar.top > 0 && darkShare(bar.top - 1, x0, x1) >= kBarRowDarkShare)
                --bar.top;
            while (bar.bottom < height && darkShare(bar.bottom, x0, x1) >= kBarRowDarkShare)
                ++bar.bottom;
            bars.push_back(bar);
        }
    }
    std::erase_if(bars, [&](const Bar& b) {
        double light = 0;
        for (int y = b.top; y < b.bottom; ++y)
            light += 1 - darkShare(y, b.x0, b.x1);
        return b.bottom - b.top < kMinBarRows || light / (b.bottom - b.top) < kMinBarText
            || (b.x1 - b.x0 == width && b.bottom - b.top == height);
    });
    return bars;
}

std::optional<RgbaImage> withBarsInverted(const RgbaImage& image)
{
    const std::vector<Bar> bars = find(image);
    if (bars.empty())
        return std::nullopt;
    RgbaImage out = image;
    for (const Bar& b : bars) {
        for (int y = b.top; y < b.bottom; ++y) {
            invertPixels(&out.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(b.x0)) * 4],
                std::size_t(b.x1 - b.x0));
        }
    }
    return out;
}

} // namespace sayloft::ReverseVideoBars
