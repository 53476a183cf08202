/*
 * Tests the SSML built from page text: the text sits in a speak element with a mark named w and
 * the word's index before each word. A mark name maps back to that word's UTF-16 range.
 */
#include "speech/SpeechMarkup.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(SpeechMarkupTest, MarksEveryWordAndMapsItsMarkBackToItsUtf16Range)
{
    const SpeechMarkup markup(u"  Hi \U0001F600 there\tyou ");
    // White space is kept, except that the tab becomes a space; the emoji counts as one word of
    // two units at 5.
    EXPECT_EQ(markup.ssml(),
        "<speak>  <mark name=\"w0\"/>Hi <mark name=\"w1\"/>\xF0\x9F\x98\x80 <mark name=\"w2\"/>there "
        "<mark name=\"w3\"/>you </speak>");
    const std::vector<Utf16Range> expected { { 2, 2 }, { 5, 2 }, { 8, 5 }, { 14, 3 } };
    EXPECT_EQ(markup.words(), expected);
    EXPECT_EQ(markup.wordOf("w1"), (Utf16Range { 5, 2 }));
    // Only the exact names w0 to w3 resolve; an index out of range, a missing or negative index,
    // trailing characters or another letter give nullopt.
    for (const char* unknown : { "w4", "w", "x1", "w1x", "", "w-1" })
        EXPECT_EQ(markup.wordOf(unknown), std::nullopt) << unknown;
}

// Page text is read as written: markup in it never becomes SSML, and characters XML forbids never
// break the document.
TEST(SpeechMarkupTest, EscapesMarkupAndDropsCharactersXmlForbids)
{
    const std::u16string text { u'<', u'b', u'>', u'&', u'"', u'\'', u' ', u'a', char16_t(0x0001), char16_t(0xD800),
        u'z' };
    const SpeechMarkup markup(text);
    // Each of the two characters XML forbids leaves a space in the SSML, yet the last word's range
    // still covers all four units from a to z.
    EXPECT_EQ(markup.ssml(),
        "<speak><mark name=\"w0\"/>&lt;b&gt;&amp;&quot;&apos; <mark name=\"w1\"/>a  z</speak>");
    EXPECT_EQ(markup.words().back(), (Utf16Range { 7, 4 }));
}

TEST(SpeechMarkupTest, AnEmptyOrBlankTextIsAnEmptyDocument)
{
    // Empty text gives an empty speak element, and text of only white space gives no words.
    EXPECT_EQ(SpeechMarkup(u"").ssml(), "<speak></speak>");
    EXPECT_TRUE(SpeechMarkup(u" \n ").words().empty());
}
