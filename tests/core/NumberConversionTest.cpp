#include "NumberConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sayloft;

TEST(NumberConversionTest, SaturatingIntDropsFractionsAndHoldsTheEnds)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct
    {
        double input;
        std::int64_t expected;
    } cases[] = {
        { 0.0, 0 }, { 12.9, 12 }, { -12.9, -12 }, { -0.5, 0 }, { std::nan(""), 0 },
        { std::numeric_limits<double>::infinity(), kMax }, { -std::numeric_limits<double>::infinity(), kMin },
        { 1e300, kMax }, { -1e300, kMin }, { 9223372036854775808.0, kMax }, // 2^63, one past the largest int64
        { -9223372036854775808.0, kMin }, // -2^63 is representable
        { 9223372036854774784.0, 9223372036854774784LL }, // the largest double below 2^63
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(saturatingInt(c.input), c.expected);
    }
}
