#include "TextAlignment.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace sayloft;

namespace sayloft::TextAlignment {
void PrintTo(const Token& t, std::ostream* os)
{
    *os << Unicode::toUtf8(t.word) << "@" << t.offset;
}
} // namespace sayloft::TextAlignment

TEST(TextAlignmentTest, NormalizeKeepsLettersMarksAndDigitsLowerCased)
{
    EXPECT_EQ(TextAlignment::normalize(u"Don't,"), u"dont");
    EXPECT_EQ(TextAlignment::normalize(u"-"), u"");
    EXPECT_EQ(TextAlignment::normalize(u"QUICK42!"), u"quick42");
    EXPECT_EQ(TextAlignment::normalize(u"\U0001F600"), u"");
    // Full case mapping: the German sharp s keeps its one lower-case form, the capital I with dot
    // becomes i with a combining dot (a mark, so it is kept).
    EXPECT_EQ(TextAlignment::normalize(u"STRA\u00DFE"), u"stra\u00DFe");
    EXPECT_EQ(TextAlignment::normalize(u"\u0130"), u"i\u0307");
}

TEST(TextAlignmentTest, TokenizeReportsUtf16OffsetsAndSkipsPunctuation)
{
    const auto tokens = TextAlignment::tokenize(u"\U0001F600 Hello, \u2014 world!");
    EXPECT_EQ(tokens, (std::vector<TextAlignment::Token> { { u"hello", 3 }, { u"world", 12 } }));
}

struct RunCase
{
    const char* name;
    std::vector<std::u16string> run;
    std::u16string text;
    int minimumWords;
    std::optional<std::int64_t> expected;
};

TEST(TextAlignmentTest, FindsTheRunOnlyWhenItIsUnique)
{
    const std::vector<std::u16string> quick = { u"The", u"quick", u"brown" };
    const std::vector<std::u16string> greek = { u"alpha", u"beta", u"gamma", u"delta" };
    const std::vector<RunCase> cases = {
        { "case and punctuation ignored", quick, u"Say: the QUICK, brown fox.", 3, 5 },
        { "ambiguous", quick, u"the quick brown fox and the quick brown dog", 3, std::nullopt },
        { "prefix reaching the end meets the minimum", greek, u"x alpha beta gamma", 3, 2 },
        { "prefix reaching the end too short", greek, u"x alpha beta", 3, std::nullopt },
        { "whole run needed away from the end", greek, u"alpha beta gamma omega and more words", 3, std::nullopt },
        { "run of punctuation", { u"--", u",", u"!" }, u"-- , !", 1, std::nullopt },
        { "empty run", {}, u"some text", 1, std::nullopt },
        { "empty text", quick, u"", 1, std::nullopt },
        { "minimum 0 counts as 1", { u"gamma", u"zeta" }, u"alpha beta gamma", 0, 11 },
        { "minimum above run length counts as the run", { u"beta", u"gamma" }, u"alpha beta gamma", 9, 6 },
        { "punctuation-only run words dropped", { u"\u2014", u"beta", u"gamma" }, u"alpha beta gamma", 2, 6 },
        { "offsets count both halves of an emoji", { u"two", u"three" }, u"one \U0001F600\U0001F600 two three", 2, 9 },
        { "word inside another word does not match", { u"cat", u"sat" }, u"concat sat", 2, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextAlignment::offset(c.run, c.text, c.minimumWords), c.expected);
    }
}

TEST(TextAlignmentTest, DecomposedAccessibleTextMatchesPrecomposedRecognisedWords)
{
    // Accessible text in NFD ("é" as e + U+0301), recognised words in NFC, and the other way round.
    const std::u16string nfdText = u"Le caf\u0065\u0301 \u00E9tait ferm\u0065\u0301 hier.";
    const std::vector<std::u16string> nfcRun = { u"caf\u00E9", u"\u00E9tait", u"ferm\u00E9" };
    EXPECT_EQ(TextAlignment::offset(nfcRun, nfdText, 3), 3);

    const std::u16string nfcText = u"Le caf\u00E9 \u00E9tait ferm\u00E9 hier.";
    const std::vector<std::u16string> nfdRun = { u"CAFE\u0301", u"e\u0301tait" };
    EXPECT_EQ(TextAlignment::offset(nfdRun, nfcText, 2), 3);

    // The offset is where the word starts in the decomposed text, after the longer first word.
    const std::u16string nfdLater = u"E\u0301te\u0301 hier.";
    EXPECT_EQ(TextAlignment::offset({ u"hier" }, nfdLater, 1), 6);
}
