// A compositor's copy in each of the four 8-bit layouts it may choose, read as red, green, blue and
// opaque alpha: the layout's own byte order, rows padded past their pixels, and a copy the
// compositor wrote bottom row first.
#include "capture/WlrootsScreenCopy.h"

#include <wayland-client-protocol.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sayloft {
namespace {

// Two rows of two pixels: top red and green, bottom blue and a grey, each pixel's fourth byte 0x40
// (which the result must not keep: a monitor's picture is opaque).
const std::vector<std::uint8_t> kExpected {
    0xFF, 0x00, 0x00, 0xFF, /**/ 0x00, 0xFF, 0x00, 0xFF, //
    0x00, 0x00, 0xFF, 0xFF, /**/ 0x12, 0x34, 0x56, 0xFF, //
};

// `expected`'s pixels in memory as the layout holds them, rows `stride` bytes apart (padding 0xEE),
// bottom row first when `upsideDown`.
std::vector<std::uint8_t> written(bool redLast, int stride, bool upsideDown)
{
    std::vector<std::uint8_t> memory(std::size_t(stride) * 2, 0xEE);
    for (int y = 0; y < 2; ++y) {
        const int row = upsideDown ? 1 - y : y;
        for (int x = 0; x < 2; ++x) {
            const std::uint8_t* rgba = kExpected.data() + (y * 2 + x) * 4;
            std::uint8_t* to = memory.data() + row * stride + x * 4;
            // Little-endian 0xXXRRGGBB is B, G, R, X in memory; 0xXXBBGGRR is R, G, B, X.
            to[0] = redLast ? rgba[2] : rgba[0];
            to[1] = rgba[1];
            to[2] = redLast ? rgba[0] : rgba[2];
            to[3] = 0x40;
        }
    }
    return memory;
}

TEST(WlrootsScreenCopyTest, ReadsEachLayoutAsOpaqueRedGreenBlue)
{
    const struct
    {
        const char* name;
        std::uint32_t format;
        bool redLast;
    } layouts[] = {
        { "ARGB8888", WL_SHM_FORMAT_ARGB8888, true },
        { "XRGB8888", WL_SHM_FORMAT_XRGB8888, true },
        { "ABGR8888", WL_SHM_FORMAT_ABGR8888, false },
        { "XBGR8888", WL_SHM_FORMAT_XBGR8888, false },
    };
    for (const auto& layout : layouts) {
        for (const int stride : { 8, 12 }) {
            for (const bool upsideDown : { false, true }) {
                SCOPED_TRACE(std::string(layout.name) + ", stride " + std::to_string(stride)
                    + (upsideDown ? ", bottom row first" : ""));
                const std::vector<std::uint8_t> memory = written(layout.redLast, stride, upsideDown);
                const auto image = WlrootsScreenCopy::rgbaOf(layout.format, 2, 2, stride, upsideDown, memory.data());
                ASSERT_TRUE(image.has_value());
                EXPECT_EQ(*image, (RgbaImage { 2, 2, kExpected }));
            }
        }
    }
}

TEST(WlrootsScreenCopyTest, NothingForAnotherLayoutOrRowsTooShortForTheirPixels)
{
    const std::vector<std::uint8_t> memory(64, 0);
    EXPECT_FALSE(WlrootsScreenCopy::rgbaOf(WL_SHM_FORMAT_RGB565, 2, 2, 8, false, memory.data()));
    EXPECT_FALSE(WlrootsScreenCopy::rgbaOf(WL_SHM_FORMAT_XRGB8888, 2, 2, 7, false, memory.data()));
    EXPECT_FALSE(WlrootsScreenCopy::rgbaOf(WL_SHM_FORMAT_XRGB8888, 0, 2, 8, false, memory.data()));
    // A width whose rows' length does not fit an int: rows of 8 bytes are far too short for it.
    EXPECT_FALSE(WlrootsScreenCopy::rgbaOf(WL_SHM_FORMAT_XRGB8888, 1 << 30, 1, 8, false, memory.data()));
}

} // namespace
} // namespace sayloft
