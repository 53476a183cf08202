#include "SpeechCleanup.h"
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

// The switch is process-wide: every test starts and ends with it on.
class SpeechCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override { SpeechCleanup::setEnabled(true); }
    void TearDown() override { SpeechCleanup::setEnabled(true); }

    static void expectAll(const std::vector<Case>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(Unicode::toUtf8(c.input));
            EXPECT_EQ(SpeechCleanup::clean(c.input), c.expected);
        }
    }
};

} // namespace

TEST_F(SpeechCleanupTest, PlainTextTakesTheFastPathUnchanged)
{
    expectAll({
        { u"Plain words, numbers 42 and 3.5%.", u"Plain words, numbers 42 and 3.5%." },
        { u"Wait!!!", u"Wait!!!" }, // no markup hint, no dropped character
        { u"a , ; b", u"a , ; b" }, // odd spacing is only tidied when something else needed cleaning
        { u"x \u2264 5 \u00B1 2 \u00B0C", u"x \u2264 5 \u00B1 2 \u00B0C" },
        { u"$20 and \u20AC5", u"$20 and \u20AC5" },
        { u"Caf\u00E9 \u4E2D\u6587 \u0645\u0631\u062D\u0628\u0627 \u0928\u092E\u0938\u094D\u0924\u0947",
            u"Caf\u00E9 \u4E2D\u6587 \u0645\u0631\u062D\u0628\u0627 \u0928\u092E\u0938\u094D\u0924\u0947" },
        { u"", u"" },
    });
}

TEST_F(SpeechCleanupTest, WebAddressesBecomeTheirHost)
{
    expectAll({
        { u"See https://www.example.com/path/page?q=1#top for more", u"See link to example.com for more" },
        { u"HTTP://Docs.Example.org:8080/a", u"link to Docs.Example.org:8080" },
        { u"at http://host.test.", u"at link to host.test." },
    });
}

TEST_F(SpeechCleanupTest, MarkdownMarksAreRemoved)
{
    expectAll({
        { u"**Bold** and _x_ and *it*", u"Bold and _x_ and it" },
        { u"__strong__ words", u"strong words" },
        { u"# Title", u"Title" },
        { u"### Sub heading", u"Sub heading" },
        { u"> quoted", u"quoted" },
        { u"- item", u"item" },
        { u"first\n* second\n+ third", u"first\nsecond\nthird" },
        { u"-5 degrees", u"-5 degrees" },
        { u"a * b * c", u"a * b * c" }, // a lone asterisk is punctuation, not emphasis
        { u"snake_case_name", u"snake case name" },
        { u"-----", u"" },
        { u"Title\n=====\nbody", u"Title body" },
        { u"Note: wait!!!", u"Note: wait" },
        { u"Well... fine: ok", u"Well... fine: ok" },
    });
}

TEST_F(SpeechCleanupTest, PipeTablesAndBars)
{
    expectAll({
        { u"| a | b | c |", u"a, b, c" },
        { u"x | y", u"x y" },
        { u"| Name | \U0001F600 | Price |", u"Name, Price" },
    });
}

TEST_F(SpeechCleanupTest, ReferenceMarkersInsideClean)
{
    expectAll({
        { u"as shown[12] and [citation needed].", u"as shown and." },
        { u"see [3\u20135] and [a] and [1,2] and [Edit]:", u"see and and and:" },
        { u"keep [1234] here: yes", u"keep [1234] here: yes" }, // four digits is not a marker
    });
}

TEST_F(SpeechCleanupTest, SymbolsAndEmojiAreDroppedButMathAndMoneyStay)
{
    expectAll({
        { u"Great \u2713 job \u2605\u2605", u"Great job" },
        { u"\u2192 next", u"next" },
        { u"Brand\u2122 name", u"Brand name" },
        { u"\U0001F600\U0001F44D\U0001F3FD\u2764\uFE0F", u"" }, // only emoji
        { u"Ship it \U0001F680 now", u"Ship it now" },
        // The not-equal and not-an-element signs spelled decomposed are still mathematics.
        { u"a =\u0338 b and c \u2208\u0338 D", u"a =\u0338 b and c \u2208\u0338 D" },
        { u"Family \U0001F468\u200D\U0001F469\u200D\U0001F467 photo", u"Family photo" }, // joined sequence
        { u"Press 1\uFE0F\u20E3 then #", u"Press then #" }, // keycap dropped
        { u"\u2022 bullet \u00B6 \u2020 dagger", u"bullet dagger" },
        { u"price \u20AC5 \u2248 $6 \u00D7 2 (~ish)", u"price \u20AC5 \u2248 $6 \u00D7 2 ( ish)" },
        { u"10\u2030 and 5\u2032 \u2212 3\u2033", u"10\u2030 and 5\u2032 \u2212 3\u2033" },
        { u"\u65E5\u672C\u8A9E \U0001F600 \u30C6\u30B9\u30C8", u"\u65E5\u672C\u8A9E \u30C6\u30B9\u30C8" },
        { u"emoji \U0001F600\U0001F600 then word", u"emoji then word" },
        { u"private \uE000 use", u"private use" },
    });
}

TEST_F(SpeechCleanupTest, SpacingAndPunctuationAreTidied)
{
    expectAll({
        { u"a , : b", u"a, b" },
        { u": leading", u"leading" },
        { u"word \u2605 , next", u"word, next" },
        { u"a \u0301\u2605b", u"a \u0301b" }, // a space carrying a combining mark is still white space
        { u"  \u2605 lots   of   space \u2605  ", u"lots of space" },
    });
}

TEST_F(SpeechCleanupTest, KeepDecidesPerCharacter)
{
    struct KeepCase
    {
        std::u16string character;
        bool kept;
    };
    const std::vector<KeepCase> cases = {
        { u"a", true },
        { u"7", true },
        { u" ", true },
        { u"\n", true },
        { u"e\u0301", true },
        { u"#", true },
        { u"*", true },
        { u"+", true },
        { u"\u221E", true },
        { u"=\u0338", true },
        { u",", true },
        { u"$", true },
        { u"\u2014", true },
        { u"_", true },
        { u"\u2022", false },
        { u"|", false },
        { u"`", false },
        { u"\u2192", false },
        { u"\u00A9", false },
        { u"\U0001F600", false },
        { u"\u2764\uFE0F", false },
        { u"1\u20E3", false },
        { u"\u200B", false },
        { u"\u0007", false },
        { u"\U0001F1EB\U0001F1F7", false },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(SpeechCleanup::keep(c.character), c.kept);
    }
}

TEST_F(SpeechCleanupTest, RemovingReferenceMarkers)
{
    EXPECT_EQ(
        SpeechCleanup::removingReferenceMarkers(u"Fact [1] and more[2,3]. Also [edit] x"), u"Fact and more. Also x");
    EXPECT_EQ(SpeechCleanup::removingReferenceMarkers(u"no markers here \U0001F600"), u"no markers here \U0001F600");
    EXPECT_EQ(SpeechCleanup::removingReferenceMarkers(u"[note 4] and [Clarification Needed]"), u" and");
    EXPECT_EQ(SpeechCleanup::removingReferenceMarkers(u"array[index] and [1234]"), u"array[index] and [1234]");
}

TEST_F(SpeechCleanupTest, SwitchedOffEverythingComesBackUnchanged)
{
    SpeechCleanup::setEnabled(false);
    EXPECT_FALSE(SpeechCleanup::enabled());
    for (const std::u16string text : { u"**Bold** \U0001F600 https://x.test/y", u"as shown[12].", u"| a | b |" }) {
        EXPECT_EQ(SpeechCleanup::clean(text), text);
        EXPECT_EQ(SpeechCleanup::removingReferenceMarkers(text), text);
    }
    SpeechCleanup::setEnabled(true);
    EXPECT_TRUE(SpeechCleanup::enabled());
    EXPECT_EQ(SpeechCleanup::clean(u"as shown[12]."), u"as shown.");
}
