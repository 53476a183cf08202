/*
 * Checks how a voice is picked for a detected language from a list of installed voices, and which
 * scripts a language's voice is said to read. The first test looks voices up by language code. The
 * second checks the scripts reported per language.
 */
#include "speech/LanguageVoiceChooser.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(LanguageVoiceChooserTest, FindsTheVoiceOfALanguage)
{
    const std::vector<VoiceInfo> voices = { { "gmw/en-US", "English (America)", "en-US", "Default" },
        { "gmw/en", "English", "en", "Default" }, { "sit/cmn", "Chinese (Mandarin)", "cmn", "Default" },
        { "gmw/nb", "Norwegian Bokmål", "nb", "Default" }, { "roa/pt-BR", "Portuguese (Brazil)", "pt-BR", "Default" } };
    struct Case
    {
        std::string language;
        std::optional<std::string> voice;
    };
    // The list has no Hebrew voice, so "he" finds none. "no" is matched by the Bokmål voice "nb".
    const Case cases[] = {
        { "en", "gmw/en" }, // the one named after the language, though listed later
        { "pt", "roa/pt-BR" }, // else the first of the language
        { "zh", "sit/cmn" }, // the detector names the family, the voice the spoken language
        { "no", "gmw/nb" },
        { "he", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // voiceFor gives an optional voice; comparing only its id turns a missing voice into
        // nullopt, so one expectation covers both outcomes.
        const auto found = LanguageVoiceChooser::voiceFor(c.language, voices);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.voice);
    }
}

TEST(LanguageVoiceChooserTest, VoicesOfOtherScriptsReadLatinWordsExceptThoseThatSpellThem)
{
    EXPECT_EQ(LanguageVoiceChooser::scriptsSpoken("ru"), (std::vector<std::string> { "Cyrl", "Latn" }));
    EXPECT_EQ(LanguageVoiceChooser::scriptsSpoken("fr"), (std::vector<std::string> { "Latn" }));
    EXPECT_EQ(LanguageVoiceChooser::scriptsSpoken("he"), (std::vector<std::string> { "Hebr" }));
    // An empty list is the answer for a code with no known scripts, so no script is excluded for
    // it.
    EXPECT_TRUE(LanguageVoiceChooser::scriptsSpoken("cmn").empty()) << "unknown: nothing is left out";
}
