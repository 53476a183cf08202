#include "NumberConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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

TEST(NumberConversionTest, SaturatingAddAndSubtractHoldTheEnds)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct
    {
        std::int64_t a, b, sum, difference;
    } cases[] = {
        { 2, 3, 5, -1 },
        { -2, -3, -5, 1 },
        { kMax, 1, kMax, kMax - 1 },
        { kMax - 1, 1, kMax, kMax - 2 },
        { kMax, kMax, kMax, 0 },
        { kMin, -1, kMin, kMin + 1 },
        { kMin, 1, kMin + 1, kMin },
        { kMin, kMin, kMin, 0 },
        { 0, kMin, kMin, kMax },
        { -1, kMin, kMin, kMax },
        { kMax, kMin, -1, kMax },
        { kMin, kMax, -1, kMin },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum);
        EXPECT_EQ(saturatingSubtract(c.a, c.b), c.difference);
    }
}
