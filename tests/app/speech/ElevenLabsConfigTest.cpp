/*
 * Checks that ElevenLabs configurations and their routes take part in equality and qHash by every
 * member. A copy matches the base in both, while each of six variants, each changed in one member,
 * must differ in both.
 */
#include "speech/ElevenLabsConfig.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(ElevenLabsConfigTest, RoutesAndConfigurationsCompareAndHashMemberByMember)
{
    const QUrl service(QStringLiteral("https://relay.example"));
    const ElevenLabsConfig base { ElevenLabsRoute::ownKey(QStringLiteral("k")), QStringLiteral("V"),
        QStringLiteral("M"), PacePreset::Normal };
    // Each differs from the base in one member.
    std::vector<ElevenLabsConfig> others(6, base);
    others[0].route = ElevenLabsRoute::ownKey(QStringLiteral("k2"));
    others[1].route = ElevenLabsRoute::premium(service, QStringLiteral("k"));
    others[2].voiceID = QStringLiteral("W");
    others[3].model = QStringLiteral("N");
    others[4].pace = PacePreset::Fast;
    others[5].route = ElevenLabsRoute::premium(service.resolved(QUrl(QStringLiteral("/v2"))), QStringLiteral("k"));

    ElevenLabsConfig copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));
    for (const ElevenLabsConfig& other : others) {
        EXPECT_NE(other, base);
        EXPECT_NE(qHash(other), qHash(base));
    }
    EXPECT_NE(others[1], others[5]) << "relay routes compare by service too";
    EXPECT_TRUE(others[1].route.isPremium());
    EXPECT_FALSE(base.route.isPremium());
}
