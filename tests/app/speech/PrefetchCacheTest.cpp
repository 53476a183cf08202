/*
 * Checks that cache keys join voice, model, pace name and text with "|" and no escaping. The
 * route, own key or relay, plays no part in the key. As the last case shows, a "|" inside a field
 * simply adds to the joined parts.
 */
#include "speech/PrefetchCache.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(PrefetchCacheTest, KeysJoinVoiceModelPaceAndTextWithoutEscaping)
{
    struct Case
    {
        ElevenLabsConfig config;
        std::u16string text;
        QString key;
    };
    const auto own = ElevenLabsRoute::ownKey(u"k"_qs);
    const auto relay = ElevenLabsRoute::premium(QUrl(u"https://relay.example"_qs), u"c"_qs);
    const Case cases[] = {
        { { own, u"V"_qs, u"M"_qs, PacePreset::Normal }, u"T", u"V|M|normal|T"_qs },
        { { relay, u"V"_qs, u"M"_qs, PacePreset::Normal }, u"T", u"V|M|normal|T"_qs },
        { { own, u"V"_qs, u"M"_qs, PacePreset::VeryFast }, u"a|b", u"V|M|veryFast|a|b"_qs },
        { { own, u"V|M"_qs, u"normal"_qs, PacePreset::Slow }, u"\U0001F600", u"V|M|normal|slow|\U0001F600"_qs },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrefetchCache::key(c.text, c.config), c.key);
}
