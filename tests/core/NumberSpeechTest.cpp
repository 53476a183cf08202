#include "NumberSpeech.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sayloft;

namespace {

struct Case
{
    std::u16string input;
    std::u16string expected;
};

void expectAll(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.input));
        EXPECT_EQ(NumberSpeech::normalize(c.input), c.expected);
    }
}

} // namespace

TEST(NumberSpeechTest, Signs)
{
    expectAll({
        { u"Temperatures of -5 and \u22123", u"Temperatures of minus 5 and minus 3" },
        { u"\u20134 overnight", u"minus 4 overnight" },
        { u"item-5 and 2-3 and 3.5-4 and 1,-2", u"item-5 and 2-3 and 3.5-4 and 1,-2" },
        { u"\U0001F600-7", u"\U0001F600minus 7" }, // an emoji is no word character
        { u"x\u00E9-7", u"x\u00E9-7" }, // a letter outside ASCII is
    });
}

// A hyphen after a closing bracket or a percent sign joins parts of a phone number or ends a range.
TEST(NumberSpeechTest, HyphensAfterClosingBracketsAndPercentsAreNoSign)
{
    expectAll({
        { u"Call (123)-123-5678 now", u"Call (123)-123-5678 now" },
        { u"Call (555)-0199", u"Call (555)-0199" },
        { u"[12]-3", u"[12]-3" },
        { u"up 2%-10%", u"up 2%-10%" },
        { u"2%\u201310%", u"2%\u201310%" },
        { u"5%\u22123", u"5%\u22123" },
        // An opening bracket is no such mark: the sign after it stays a sign.
        { u"(-5)", u"(minus 5)" },
        { u"[-5]", u"[minus 5]" },
        { u"range (-5)-(10)", u"range (minus 5)-(10)" },
    });
}

TEST(NumberSpeechTest, RangesAndPlusMinus)
{
    expectAll({
        { u"pages 5\u201310", u"pages 5 to 10" },
        { u"5 \u2014 10", u"5 to 10" },
        { u"pages 5-10", u"pages 5-10" },
        { u"\u00B10.5 mm", u"plus or minus 0.5 mm" },
        { u"3 \u00B1 1", u"3 plus or minus 1" },
    });
}

TEST(NumberSpeechTest, MagnitudeLetters)
{
    expectAll({
        { u"$5K, 10 M and 3bn", u"$5 thousand, 10 million and 3 billion" },
        { u"2B users", u"2 billion users" },
        { u"5k, 5Kg, 5 MB, 7Bn", u"5k, 5Kg, 5 MB, 7Bn" },
        { u"\u20AC12M.", u"\u20AC12 million." },
    });
}

TEST(NumberSpeechTest, AccountingNegativesOnlyForFigures)
{
    expectAll({
        { u"(1,234.50)", u"minus 1,234.50" },
        { u"loss of (1,234) this year", u"loss of minus 1,234 this year" },
        { u"(0.75)", u"minus 0.75" },
        { u"($500) due", u"minus $500 due" },
        { u"(\u20AC20)", u"minus \u20AC20" },
        { u"(20\u20AC)", u"minus 20\u20AC" },
        // Years and list numbers in parentheses are not negative.
        { u"Founded (2020) in Oslo", u"Founded (2020) in Oslo" },
        { u"Step (1) then (2)", u"Step (1) then (2)" },
        { u"(1,2) and (1.2.3)", u"(1,2) and (1.2.3)" },
        { u"f(2) and (3)x", u"f(2) and (3)x" },
        { u"f(1,000.5)", u"f(1,000.5)" },
    });
}

TEST(NumberSpeechTest, TextWithoutNumbersIsUntouched)
{
    expectAll({
        { u"a - b \u2013 c (x) \u00B1 K", u"a - b \u2013 c (x) \u00B1 K" },
        { u"", u"" },
        { u"\U0001F600 (emoji) \u2014 only", u"\U0001F600 (emoji) \u2014 only" },
    });
    // Other numeric characters count: a fraction lets the rules run.
    EXPECT_EQ(NumberSpeech::normalize(u"\u00BD \u00B1 x"), u"\u00BD plus or minus x");
}
