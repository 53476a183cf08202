#include "speech/LanguageDetector.h"

#include <gtest/gtest.h>

using namespace sayloft;
using Guess = LanguageDetector::Guess;

TEST(LanguageDetectorTest, NamesTheLanguageAndIsSureOnlyOfEnoughLetters)
{
    struct Case
    {
        std::u16string text;
        Guess guess;
    };
    const Case cases[] = {
        { u"Je m'appelle Marie et j'habite à Paris depuis dix ans.", { "fr", true } },
        { u"Ich heiße Anna und wohne seit zehn Jahren in Berlin.", { "de", true } },
        // The detector's own code for Hebrew is the withdrawn "iw".
        { u"שלום, קוראים לי דוד ואני גר בירושלים כבר עשר שנים.", { "he", true } },
        { u"اسمي أحمد وأعيش في القاهرة منذ عشر سنوات.", { "ar", true } },
        { u"Меня зовут Иван, и я живу в Москве уже десять лет.", { "ru", true } },
        { u"Με λένε Γιώργο και μένω στην Αθήνα εδώ και δέκα χρόνια.", { "el", true } },
        // The detector is sure of these; a few words are too few to go by.
        { u"Weltanschauung", { "de", false } },
        { u"Hello world", { "en", false } },
        { u"", {} },
        { u"1234 ...", {} },
        // Text in a script that no language is known for is in no language.
        { u"𐀀𐀁𐀂𐀃 𐀄𐀅𐀆𐀇𐀈 𐀉𐀊𐀋𐀌𐀍 𐀏𐀐𐀑𐀒", {} },
        { u"ꡀꡁꡂꡃ ꡄꡅꡆ ꡇꡈꡉꡊ ꡋꡌꡍꡎ", {} },
        // A lone surrogate is no reason to give up.
        { std::u16string(u"Je m'appelle Marie et j'habite à Paris depuis dix ans. ") + char16_t(0xD800),
            { "fr", true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.guess.language) + (c.guess.reliable ? " sure" : ""));
        EXPECT_EQ(LanguageDetector::detect(c.text), c.guess);
    }
}

TEST(LanguageDetectorTest, TheDetectorsCodesBecomeLanguageSubtags)
{
    const struct
    {
        const char* code;
        const char* subtag;
    } cases[] = {
        { "fr", "fr" },
        { "sr-ME", "sr" },
        { "sit-NP", "sit" },
        { "zh-Hant", "zh" },
        { "iw", "he" },
        { "jw", "jv" },
        { "xx-Linb", "" },
        { "xx-Zyyy", "" },
        { "xx", "" },
        { "un", "" },
        { "zzb", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LanguageDetector::languageSubtag(c.code), c.subtag);
    }
}
