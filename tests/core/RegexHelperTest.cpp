#include "RegexHelper.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(RegexHelperTest, ReplaceAllWithTemplatesAndLiterals)
{
    const Regex pattern(u"(\\d+)\\s*%");
    EXPECT_EQ(pattern.replaceAll(u"5 % and 10%", u"$1 percent"), u"5 percent and 10 percent");
    EXPECT_EQ(pattern.replaceAllLiteral(u"5%", u"$1"), u"$1");
    const Regex lookaround(u"(?<=\\p{L})-(?=\\p{L})");
    EXPECT_EQ(lookaround.replaceAll(u"e-mail 3-4", u" "), u"e mail 3-4");
    const Regex lazy(u"<.+?>");
    EXPECT_EQ(lazy.replaceAll(u"<b>bold</b>", u""), u"bold");
    const Regex word(u"\\bcat\\b", Regex::Case::Insensitive);
    EXPECT_EQ(word.replaceAll(u"Cat concat CAT", [](const RegexMatch&) { return std::u16string(u"dog"); }),
        u"dog concat dog");
}

TEST(RegexHelperTest, MatchesAndGroups)
{
    const Regex pattern(u"(a)|(b)");
    const std::u16string text = u"xb\U0001F600a";
    const auto matches = pattern.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range, (Utf16Range { 1, 1 }));
    EXPECT_FALSE(matches[0].groups[1].isFound());
    EXPECT_EQ(matches[0].group(text, 2), u"b");
    EXPECT_EQ(matches[1].range, (Utf16Range { 4, 1 })); // after a surrogate pair: UTF-16 offsets
    EXPECT_TRUE(pattern.contains(u"zzb"));
    EXPECT_FALSE(Regex(u"a").matchesWhole(u"ab"));
    EXPECT_EQ(pattern.firstMatch(text, 2)->range, (Utf16Range { 4, 1 }));
}

TEST(RegexHelperTest, EscapeMatchesOnlyTheLiteral)
{
    const std::u16string hostile = u"a.b*(c)[d]$1\\E\\Q{2}|^";
    const Regex literal(Regex::escape(hostile));
    ASSERT_TRUE(literal.isValid());
    EXPECT_TRUE(literal.matchesWhole(hostile));
    EXPECT_FALSE(literal.contains(u"axb"));
}

TEST(RegexHelperTest, InvalidPatternMatchesNothing)
{
    const Regex broken(u"(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.contains(u"(unclosed"));
    EXPECT_EQ(broken.replaceAll(u"keep", u"x"), u"keep");
}
