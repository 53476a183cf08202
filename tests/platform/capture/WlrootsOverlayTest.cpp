// The overlay's picture for the size a compositor's configure asks: row length and size in 64 bits
// with a bound, so that a width of 2^29 or more (whose row of four-byte pixels overflows an int)
// gets no picture instead of a wrapped size.
#include "capture/WlrootsOverlay.h"
#include "capture/WlrootsConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace sayloft {
namespace {

TEST(WlrootsOverlayTest, APictureOnlyForSizesAMonitorHas)
{
    using Layout = WlrootsOverlay::BufferLayout;
    const auto side = std::uint32_t(kLargestMonitorSide);
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        std::optional<Layout> expected;
    } cases[] = {
        { 1280, 720, Layout { 5120, 5120 * 720 } },
        { 1, 1, Layout { 4, 4 } },
        { side, side, Layout { std::int32_t(side * 4), std::int32_t(side * side * 4) } },
        { side + 1, 1, std::nullopt },
        { 1, side + 1, std::nullopt },
        { 0, 720, std::nullopt },
        { 1280, 0, std::nullopt },
        // A row of 2^29 pixels is 2^31 bytes: past an int.
        { 1u << 29, 1, std::nullopt },
        { 1u << 30, 1u << 30, std::nullopt },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, std::nullopt },
        { 0x80000000u, 2, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(WlrootsOverlay::bufferLayout(c.width, c.height), c.expected);
    }
}

} // namespace
} // namespace sayloft
