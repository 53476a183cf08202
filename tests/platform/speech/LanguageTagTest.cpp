/*
 * Tests the conventional casing of language tags, their primary language and comparison.
 */
#include "speech/LanguageTag.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(LanguageTagTest, WritesTagsInTheirConventionalCasing)
{
    // Two-letter regions go upper case, four-letter scripts title case, and numeric regions and
    // longer variants stay as written; underscores become hyphens.
    const std::pair<std::string, std::string> cases[] = {
        { "en-us", "en-US" },
        { "en-gb-scotland", "en-GB-scotland" },
        { "en-gb-x-rp", "en-GB-x-rp" },
        { "en-029", "en-029" },
        { "es-419", "es-419" },
        { "sr-latn-rs", "sr-Latn-RS" },
        { "cmn-latn-pinyin", "cmn-Latn-pinyin" },
        { "FR_ca", "fr-CA" },
        { "yue", "yue" },
        { "", "" },
    };
    for (const auto& [tag, expected] : cases)
        EXPECT_EQ(LanguageTag::canonical(tag), expected) << tag;
}

TEST(LanguageTagTest, ComparesTagsAndTheirLanguage)
{
    EXPECT_EQ(LanguageTag::primary("en-GB"), "en");
    EXPECT_EQ(LanguageTag::primary("FR"), "fr");
    // Case and underscores make no difference, but any different subtag does, US against USA
    // included.
    EXPECT_TRUE(LanguageTag::same("en-US", "en_us"));
    EXPECT_FALSE(LanguageTag::same("en-US", "en-USA"));
    EXPECT_FALSE(LanguageTag::same("en-US", "en-GB"));
}
