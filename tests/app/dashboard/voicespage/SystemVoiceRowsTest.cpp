#include "dashboard/voicespage/SystemVoiceRows.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(SystemVoiceRowsTest, RowsMarkTheChosenAndPreviewedVoiceAndBadgeNaturalOnes)
{
    const std::vector<VoiceInfo> voices {
        { "en-us", "Alan", "en-US", "Default" },
        { "ava", "Ava", "en-US", "Premium" },
        { "zoe", "Zoe", "en-GB", "Enhanced" },
    };
    const auto rows = SystemVoiceRows::rows(voices, std::string("ava"), QStringLiteral("zoe"));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].name, QStringLiteral("Alan"));
    EXPECT_EQ(rows[0].badge, std::nullopt);
    EXPECT_EQ(rows[1].badge, QStringLiteral("Natural"));
    EXPECT_EQ(rows[2].badge, QStringLiteral("Natural"));
    EXPECT_FALSE(rows[0].detail.isEmpty());
    EXPECT_EQ((std::vector<bool> { rows[0].selected, rows[1].selected, rows[2].selected }),
        (std::vector<bool> { false, true, false }));
    EXPECT_EQ((std::vector<bool> { rows[0].playing, rows[1].playing, rows[2].playing }),
        (std::vector<bool> { false, false, true }));

    // No voice chosen (the default voice) selects no row; "default" previews none of them.
    for (const auto& row : SystemVoiceRows::rows(voices, std::nullopt, QStringLiteral("default"))) {
        EXPECT_FALSE(row.selected || row.playing);
    }
}

TEST(SystemVoiceRowsTest, HeaderAndSubtitle)
{
    EXPECT_EQ(SystemVoiceRows::header(false), QStringLiteral("System voices"));
    EXPECT_EQ(SystemVoiceRows::header(true), QStringLiteral("System voices (used if ElevenLabs is unavailable)"));
    EXPECT_EQ(SystemVoiceRows::subtitle(std::nullopt), QStringLiteral("Pick a voice and a speed."));
    EXPECT_EQ(SystemVoiceRows::subtitle(QStringLiteral("System · Alan %1")),
        QStringLiteral("Last reading used System · Alan %1."));
}

TEST(SystemVoiceRowsTest, WordsAMinuteOnlyForAMeasuredPace)
{
    const std::map<PacePreset, int> measured { { PacePreset::Normal, 182 }, { PacePreset::Fast, 1234 } };
    EXPECT_EQ(SystemVoiceRows::wordsPerMinute(measured, PacePreset::Normal), QStringLiteral("182 words a minute"));
    // Plain digits: a short counter, not a count.
    EXPECT_EQ(SystemVoiceRows::wordsPerMinute(measured, PacePreset::Fast), QStringLiteral("1234 words a minute"));
    EXPECT_EQ(SystemVoiceRows::wordsPerMinute(measured, PacePreset::Slow), QString());
}
