/*
 * Checks how VoiceCatalog ranks and lists the voices of a SystemSpeechEngine built on a fake
 * synthesizer and a fake audio output that share a manual clock. Each test sets the preferred
 * languages and installs a scripted voice list. It then asks for the best natural voice, whether
 * one exists, the featured list, or the accent name of a language code.
 */
#include "speech/VoiceCatalog.h"

#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "speech/FakeSpeechSynthesizer.h"
#include "speech/SystemSpeechEngine.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// The catalog over the engine on the doubles, with scripted voices and preferred languages.
class VoiceCatalogTest : public ::testing::Test
{
protected:
    void install(std::vector<VoiceInfo> voices) { m_synth.setVoices(std::move(voices), {}); }

    static std::vector<std::string> ids(const std::vector<VoiceInfo>& voices)
    {
        std::vector<std::string> out;
        for (const VoiceInfo& voice : voices)
            out.push_back(voice.id);
        return out;
    }

    std::optional<std::string> best() const
    {
        const auto voice = VoiceCatalog::bestNatural(m_engine);
        return voice ? std::optional<std::string>(voice->id) : std::nullopt;
    }

    // Declared before the doubles built from it, since members are constructed in declaration
    // order.
    ManualClock m_clock;
    FakeSpeechSynthesizer m_synth { m_clock };
    FakeAudioOutput m_output { m_clock };
    std::vector<std::string> m_preferred;
    // The engine reads the preferred languages through this lambda, so a test may set m_preferred
    // after construction and before its calls.
    SystemSpeechEngine m_engine { m_synth, m_output, [this] { return m_preferred; } };
};

} // namespace

TEST_F(VoiceCatalogTest, BestNaturalRanksQualityBeforeTheExactLanguage)
{
    // First pair: a Premium en-US voice outranks an Enhanced en-GB one despite the preference.
    // Second pair: with equal quality, the exact en-GB match wins.
    m_preferred = { "en-GB" };
    install({ { "us.premium", "Ava", "en-US", "Premium" }, { "gb.enhanced", "Bea", "en-GB", "Enhanced" } });
    EXPECT_EQ(best(), "us.premium");

    install({ { "us.premium", "Ava", "en-US", "Premium" }, { "gb.premium", "Zoe", "en-GB", "Premium" } });
    EXPECT_EQ(best(), "gb.premium");

    install({ { "enhanced", "Amy", "en-GB", "Enhanced" },
        { "com.x.eloquence.en-US.Rocko", "Rocko", "en-US", "Premium" }, { "fred", "Fred", "en-GB", "Premium" } });
    EXPECT_EQ(best(), "fred"); // robotic premium voices still beat an enhanced one; then the exact language
    EXPECT_TRUE(VoiceCatalog::hasNaturalVoice(m_engine));
}

TEST_F(VoiceCatalogTest, DefaultVoicesOrOtherLanguagesAreNoNaturalVoice)
{
    m_preferred = {};
    // With no preferred languages, a Premium fr-FR voice does not count as natural, and neither
    // does a Default en-US one.
    install({ { "a", "A", "en-US", "Default" }, { "b", "B", "fr-FR", "Premium" } });
    EXPECT_EQ(best(), std::nullopt);
    EXPECT_FALSE(VoiceCatalog::hasNaturalVoice(m_engine));
}

TEST_F(VoiceCatalogTest, FeaturedListsNaturalVoicesAndOneOtherPerLanguageFirst)
{
    m_preferred = { "en-US" };
    install(
        { { "c", "Cal", "en-US", "Default" }, { "g", "Gus", "en-GB", "Default" }, { "a", "Abe", "en-US", "Default" },
            { "e", "Eve", "en-US", "Enhanced" }, { "b", "Bo", "en-US", "Default" }, { "f", "Fred", "en-US", "Default" },
            { "com.x.eloquence.en-US.Rocko", "Rocko", "en-US", "Default" }, { "fr", "Amelie", "fr-FR", "Premium" } });
    // Trace for a limit of 8: e is the only Enhanced voice, and g, the sole en-GB voice, comes
    // next. Then come the Default en-US voices a, b and c, while f, the eloquence voice and the
    // French voice are left out.
    EXPECT_EQ(
        ids(VoiceCatalog::featured(m_engine, 8, std::nullopt)), (std::vector<std::string> { "e", "g", "a", "b", "c" }));
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 3, std::nullopt)), (std::vector<std::string> { "e", "g", "a" }));
    // The current voice stays in the list, robotic or of another language, in place of the last one.
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 3, std::string("f"))), (std::vector<std::string> { "e", "g", "f" }));
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 1, std::string("fr"))), (std::vector<std::string> { "fr" }));
    // A current voice that fits within the limit is added at the end instead of replacing one, and
    // a current id that is not installed, such as "gone", changes nothing.
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 8, std::string("com.x.eloquence.en-US.Rocko"))),
        (std::vector<std::string> { "e", "g", "a", "b", "c", "com.x.eloquence.en-US.Rocko" }));
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 8, std::string("gone"))),
        (std::vector<std::string> { "e", "g", "a", "b", "c" }));
}

TEST_F(VoiceCatalogTest, FeaturedWithoutAVoiceOfThePreferredLanguage)
{
    m_preferred = { "de-DE" };
    install({ { "fr", "Amelie", "fr-FR", "Premium" } });
    // With nothing in de-DE and no current voice the list is empty, yet the current French voice
    // is still listed alone.
    EXPECT_TRUE(VoiceCatalog::featured(m_engine, 8, std::nullopt).empty());
    EXPECT_EQ(ids(VoiceCatalog::featured(m_engine, 8, std::string("fr"))), (std::vector<std::string> { "fr" }));
}

TEST(VoiceCatalogAccentTest, NamesEnglishAccentsAndOtherwiseTheRegion)
{
    // Known English regions get an accent adjective and other regions get the locale's region
    // name. A code with an extra part, or with an unknown region, comes back unchanged, while the
    // empty part in "pt--BR" still yields Brazil.
    const std::pair<std::string, std::string> cases[] = {
        { "en-IN", "Indian" },
        { "en-SC", "Scottish" },
        { "en-US", "American" },
        { "fr-CA", "Canada" }, // the tests run in an English locale
        { "en-GB-scotland", "en-GB-scotland" },
        { "xx-QQ", "xx-QQ" },
        { "pt--BR", "Brazil" },
    };
    for (const auto& [code, accent] : cases)
        EXPECT_EQ(VoiceCatalog::accent(code), accent) << code;
    EXPECT_FALSE(VoiceCatalog::openVoiceDownloads());
}
