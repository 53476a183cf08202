#include "PacePreset.h"

#include <gtest/gtest.h>

#include <string>

using namespace sayloft;

TEST(PacePresetTest, TableInMenuOrder)
{
    struct Row
    {
        PacePreset preset;
        std::string_view name;
        std::string_view label;
        float rate;
        double multiplier;
    };
    const Row rows[] = {
        { PacePreset::Slow, "slow", "Slow", 0.30f, 0.85 },
        { PacePreset::Normal, "normal", "Normal", 0.50f, 1.0 },
        { PacePreset::Fast, "fast", "Fast", 0.55f, 1.15 },
        { PacePreset::Faster, "faster", "Faster", 0.60f, 1.3 },
        { PacePreset::VeryFast, "veryFast", "Very Fast", 0.65f, 1.5 },
        { PacePreset::Maximum, "maximum", "Maximum", 0.72f, 1.75 },
    };
    ASSERT_EQ(kAllPacePresets.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(kAllPacePresets[i], row.preset);
        EXPECT_EQ(toString(row.preset), row.name);
        EXPECT_EQ(pacePresetFromString(row.name), row.preset);
        EXPECT_EQ(label(row.preset), row.label);
        EXPECT_EQ(rate(row.preset), row.rate);
        EXPECT_EQ(speedMultiplier(row.preset), row.multiplier);
    }
}

TEST(PacePresetTest, StoredNamesAreExact)
{
    for (const char* raw :
        { "VeryFast", "very fast", "Very Fast", "Normal", "", " normal", "normal\n", "\xF0\x9F\x98\x80" }) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(pacePresetFromString(raw), std::nullopt);
    }
}

TEST(PacePresetTest, SplitSpeedBetweenServiceAndPlayback)
{
    struct Case
    {
        PacePreset preset;
        double lowest;
        double highest;
        double providerSpeed;
        double playbackRate;
    };
    const Case cases[] = {
        { PacePreset::Slow, 0.7, 1.2, 0.85, 1.0 },
        { PacePreset::Normal, 0.7, 1.2, 1.0, 1.0 },
        { PacePreset::Fast, 0.85, 1.2, 1.15, 1.0 },
        { PacePreset::Faster, 0.7, 1.2, 1.2, 1.3 / 1.2 },
        { PacePreset::VeryFast, 0.7, 1.2, 1.2, 1.25 },
        { PacePreset::Maximum, 0.7, 1.2, 1.2, 1.75 / 1.2 },
        { PacePreset::Slow, 1.0, 1.2, 1.0, 0.85 },
        { PacePreset::Maximum, 0.5, 2.0, 1.75, 1.0 },
        // No positive service speed: the whole factor is played locally instead of an infinite rate.
        { PacePreset::Fast, 0.0, 0.0, 1.0, 1.15 },
        { PacePreset::Fast, -2.0, -1.0, 1.0, 1.15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(toString(c.preset)) + " in " + std::to_string(c.lowest) + "..." + std::to_string(c.highest));
        const SpeedSplit split = splitSpeed(c.preset, c.lowest, c.highest);
        EXPECT_DOUBLE_EQ(split.providerSpeed, c.providerSpeed);
        EXPECT_DOUBLE_EQ(split.playbackRate, c.playbackRate);
        EXPECT_DOUBLE_EQ(split.providerSpeed * split.playbackRate, speedMultiplier(c.preset));
    }
    // Within the range nothing is left to local playback, exactly.
    EXPECT_EQ(splitSpeed(PacePreset::Fast, 0.7, 1.2).playbackRate, 1.0);
}
