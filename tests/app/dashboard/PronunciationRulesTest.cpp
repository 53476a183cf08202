/*
 * Tests the pronunciation-rule helpers. addRule trims a word and its spoken form, refuses blank
 * input, drops every earlier rule for the same word regardless of case, and appends the new rule
 * with a fresh id. removeRule drops a rule by its id. The two local helpers build rules and reduce
 * results to their words, so each assertion checks both which rules remain and their order.
 */
#include "dashboard/PronunciationRules.h"

#include "Uuid.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// Fields are taken in declaration order: id, then word, then sayAs.
PronunciationRule rule(std::string id, std::u16string word, std::u16string sayAs)
{
    return PronunciationRule { std::move(id), std::move(word), std::move(sayAs) };
}

// Keeps the rules' order, so comparing these vectors also checks where each rule sits.
std::vector<std::u16string> words(const std::vector<PronunciationRule>& rules)
{
    std::vector<std::u16string> result;
    for (const auto& r : rules) {
        result.push_back(r.word);
    }
    return result;
}

} // namespace

TEST(PronunciationRulesTest, TrimsSpacesAndTabsButKeepsLineBreaks)
{
    struct Case
    {
        std::u16string word;
        std::u16string sayAs;
        std::u16string storedWord;
        std::u16string storedSayAs;
    };
    // Each row pairs the input with the stored form. The second row shows that U+00A0 and U+2003
    // are trimmed like ASCII spaces. The third shows that LF and CR survive at either end.
    const std::vector<Case> cases {
        { u"  Lehigh  ", u"\tLee-high\t", u"Lehigh", u"Lee-high" },
        { u"\u00A0Nguyen\u2003", u" win ", u"Nguyen", u"win" }, // no-break and em spaces are spaces too
        { u"\nword\n", u"say\r\n", u"\nword\n", u"say\r\n" }, // line breaks are not trimmed
        { u"two words", u"too  wurds", u"two words", u"too  wurds" }, // inner spaces stay
    };
    for (const Case& c : cases) {
        // Starting from an empty list, the result must hold exactly the new rule.
        const auto added = addRule({}, c.word, c.sayAs);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(added->rule.word, c.storedWord);
        EXPECT_EQ(added->rule.sayAs, c.storedSayAs);
        // The id is generated, so only its UUID shape can be checked.
        EXPECT_TRUE(isUuid(added->rule.id));
        ASSERT_EQ(added->rules.size(), 1U);
        EXPECT_EQ(added->rules.back(), added->rule);
    }
}

TEST(PronunciationRulesTest, AddsNothingWhenEitherFieldIsBlank)
{
    const std::vector<PronunciationRule> existing { rule("A", u"Lehigh", u"Lee-high") };
    const std::vector<std::pair<std::u16string, std::u16string>> blanks {
        { u"", u"" },
        { u"word", u"" },
        { u"", u"say" },
        { u"  \t ", u"say" },
        { u"word", u" \t" },
    };
    for (const auto& [word, sayAs] : blanks) {
        // After trimming, one empty side is enough for no result, even with an existing rule
        // present.
        EXPECT_FALSE(addRule(existing, word, sayAs).has_value());
    }
}

TEST(PronunciationRulesTest, ReplacesEveryRuleOfTheSameWordIgnoringCaseAndAppendsTheNewOne)
{
    const std::vector<PronunciationRule> existing {
        rule("1", u"gif", u"jif"),
        rule("2", u"Lehigh", u"Lee-high"),
        rule("3", u"GIF", u"giff"),
        rule("4", u"Straße", u"strasse"),
    };
    // " Gif " trims to "Gif", which matches both "gif" and "GIF". Ids 1 and 3 therefore appear in
    // neither list, withoutEarlier keeps Lehigh then Straße, and rules appends Gif after them.
    const auto added = addRule(existing, u" Gif ", u"ghif");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(words(added->withoutEarlier), (std::vector<std::u16string> { u"Lehigh", u"Straße" }));
    EXPECT_EQ(words(added->rules), (std::vector<std::u16string> { u"Lehigh", u"Straße", u"Gif" }));
    EXPECT_EQ(added->rules.back().sayAs, u"ghif");
    // The new rule gets a new id rather than reusing either replaced one.
    EXPECT_NE(added->rules.back().id, "1");
    EXPECT_NE(added->rules.back().id, "3");

    // Other letters than ASCII fold too.
    const auto greek = addRule({ rule("5", u"ΣΟΦΙΑ", u"sofia") }, u"σοφια", u"so-fee-ah");
    ASSERT_TRUE(greek.has_value());
    // The uppercase entry is gone and only the new spelling is stored.
    EXPECT_EQ(words(greek->rules), (std::vector<std::u16string> { u"σοφια" }));
}

TEST(PronunciationRulesTest, RemovesOnlyTheRuleOfThatId)
{
    const std::vector<PronunciationRule> existing { rule("1", u"a", u"x"), rule("2", u"b", u"y"),
        rule("3", u"c", u"z") };
    EXPECT_EQ(words(removeRule(existing, "2")), (std::vector<std::u16string> { u"a", u"c" }));
    // An id that matches nothing returns the list unchanged.
    EXPECT_EQ(removeRule(existing, "9"), existing);
}
