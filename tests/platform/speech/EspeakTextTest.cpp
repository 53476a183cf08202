/*
 * Tests the conversion of UTF-16 text into the UTF-8 handed to espeak-ng, and the mapping of
 * espeak-ng's 1-based code point positions and lengths back to UTF-16 ranges.
 */
#include "speech/EspeakText.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(EspeakTextTest, EncodesUtf8WithALoneSurrogateReplaced)
{
    EXPECT_EQ(EspeakText(u"h\u00e9 \U0001F600").utf8(), "h\xC3\xA9 \xF0\x9F\x98\x80");
    // A lone lead surrogate is replaced by one character and counts as one code point, so a, the
    // replacement and b make 3.
    const std::u16string lone { u'a', char16_t(0xD800), u'b' };
    EXPECT_EQ(EspeakText(lone).utf8(),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(EspeakText(lone).codePointCount(), 3);
}

TEST(EspeakTextTest, MapsCodePointPositionsToUtf16Ranges)
{
    struct Case
    {
        std::u16string text;
        std::int64_t position;
        std::int64_t length;
        std::optional<Utf16Range> expected;
    };
    const std::u16string sample = u"h\u00e9llo \U0001F600 w\u00f6rld";
    const std::u16string lone { u'a', char16_t(0xDC00), u'b' };
    // The sample has 13 code points, so 0 and 14 fall outside it and give nullopt. A length of 0
    // at 13 gives an empty range at the last character, and a negative length gives an empty
    // range. A lone trail surrogate counts as one code point of one unit.
    const Case cases[] = {
        { sample, 1, 5, Utf16Range { 0, 5 } },
        { sample, 7, 1, Utf16Range { 6, 2 } }, // the emoji: one code point, two units
        { sample, 8, 1, Utf16Range { 8, 1 } },
        { sample, 9, 5, Utf16Range { 9, 5 } },
        { sample, 9, 50, Utf16Range { 9, 5 } }, // cut at the end of the text
        { sample, 13, 0, Utf16Range { 13, 0 } },
        { sample, 14, 1, std::nullopt },
        { sample, 0, 1, std::nullopt },
        { sample, 7, -3, Utf16Range { 6, 0 } },
        { lone, 2, 1, Utf16Range { 1, 1 } },
        { u"", 1, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " length " << c.length);
        EXPECT_EQ(EspeakText(c.text).range(c.position, c.length), c.expected);
    }
}
