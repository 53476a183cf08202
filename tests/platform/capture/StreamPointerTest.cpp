#include "capture/StreamPointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sayloft {
namespace {

// What a stream consumer hears, in order, and the place it may then answer. A compositor's cursor
// metadata is not bound by the format: it can come before the format is agreed, name a place off
// the frame, or stay from a larger frame after a new, smaller one.
TEST(StreamPointerTest, APlaceIsAnsweredOnlyWithinTheAgreedFrame)
{
    using Step = std::function<void(StreamPointer&)>;
    const auto place = [](std::int32_t x, std::int32_t y) { return Step([=](StreamPointer& p) { p.place(x, y); }); };
    const auto agree = [](std::uint32_t w, std::uint32_t h) { return Step([=](StreamPointer& p) { p.agree(w, h); }); };
    const Step disagree = [](StreamPointer& p) { p.disagree(); };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::optional<ScreenPoint> expected;
    };
    const Case cases[] = {
        { "within the frame", { agree(320, 200), place(40, 30) }, ScreenPoint { 40, 30 } },
        { "at the frame's last pixel", { agree(320, 200), place(319, 199) }, ScreenPoint { 319, 199 } },
        { "nothing said yet", { agree(320, 200) }, std::nullopt },
        { "no format agreed yet", { place(40, 30) }, std::nullopt },
        { "taken before the format, outside the frame agreed after", { place(5000, 4000), agree(320, 200) },
            std::nullopt },
        { "taken before the format, the largest place", { place(INT32_MAX, INT32_MAX), agree(320, 200) },
            std::nullopt },
        { "taken before the format, within the frame agreed after", { place(40, 30), agree(320, 200) },
            ScreenPoint { 40, 30 } },
        { "one past the frame's edge", { agree(320, 200), place(320, 10) }, std::nullopt },
        { "one below the frame", { agree(320, 200), place(10, 200) }, std::nullopt },
        { "negative", { agree(320, 200), place(-1, 10) }, std::nullopt },
        { "the smallest place", { agree(320, 200), place(INT32_MIN, INT32_MIN) }, std::nullopt },
        { "kept from a larger frame", { agree(1920, 1080), place(1000, 900), agree(320, 200) }, std::nullopt },
        { "the format given up", { agree(320, 200), place(40, 30), disagree }, std::nullopt },
        { "the pointer gone to another monitor", { agree(320, 200), place(40, 30), place(-5, 30) }, std::nullopt },
        { "back on this monitor", { agree(320, 200), place(-5, 30), place(41, 31) }, ScreenPoint { 41, 31 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamPointer pointer;
        for (const Step& step : c.steps)
            step(pointer);
        EXPECT_EQ(pointer.inFrame(), c.expected);
    }
}

} // namespace
} // namespace sayloft
