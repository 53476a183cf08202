/*
 * Checks the Unicode character predicates, trimming helpers and conversions. Single characters are
 * compared row by row with their expected properties, and every ASCII code point is checked
 * against the White_Space and space-or-tab sets. The string helpers are given precomposed,
 * decomposed, invalid and surrogate-pair input.
 */
#include "UnicodeText.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(UnicodeTextTest, CharacterTests)
{
    struct Case
    {
        char32_t c;
        bool letter, number, white, newline, lower, spaceOrTab;
    };
    // Each row gives every predicate's expected answer. U+2163 is both letter and number, the
    // no-break space counts as a space or tab, newlines are also whitespace, and the emoji and
    // hyphen match nothing.
    const Case cases[] = {
        { U'a', true, false, false, false, true, false },
        { U'Z', true, false, false, false, false, false },
        { U'\u00E9', true, false, false, false, true, false },
        { U'\u4E2D', true, false, false, false, false, false }, // CJK ideograph
        { U'7', false, true, false, false, false, false },
        { U'\u00BD', false, true, false, false, false, false }, // vulgar fraction: No
        { U'\u2163', true, true, false, false, false, false }, // Roman numeral four: Nl and Alphabetic
        { U'\u0663', false, true, false, false, false, false }, // Arabic-Indic three
        { U' ', false, false, true, false, false, true },
        { U'\t', false, false, true, false, false, true },
        { U'\u00A0', false, false, true, false, false, true }, // no-break space is Zs
        { U'\n', false, false, true, true, false, false },
        { U'\u2028', false, false, true, true, false, false },
        { U'\U0001F600', false, false, false, false, false, false },
        { U'-', false, false, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        EXPECT_EQ(Unicode::isLetter(c.c), c.letter);
        EXPECT_EQ(Unicode::isNumber(c.c), c.number);
        EXPECT_EQ(Unicode::isWhitespace(c.c), c.white);
        EXPECT_EQ(Unicode::isNewline(c.c), c.newline);
        EXPECT_EQ(Unicode::isLowercase(c.c), c.lower);
        EXPECT_EQ(Unicode::isSpaceOrTab(c.c), c.spaceOrTab);
    }
}

TEST(UnicodeTextTest, AsciiSpacesAndWhiteSpace)
{
    // In ASCII, White_Space is tab to carriage return and space; the spaces-and-tabs set is space and tab.
    for (char32_t c = 0; c < 0x80; ++c) {
        SCOPED_TRACE(static_cast<uint32_t>(c));
        EXPECT_EQ(Unicode::isWhitespace(c), c == U' ' || (c >= U'\t' && c <= U'\r'));
        EXPECT_EQ(Unicode::isSpaceOrTab(c), c == U' ' || c == U'\t');
    }
    // Beyond ASCII the property answers: next line, ogham space mark, em space, ideographic space.
    for (const char32_t c : { U'\u0085', U'\u1680', U'\u2003', U'\u3000' }) {
        SCOPED_TRACE(static_cast<uint32_t>(c));
        EXPECT_TRUE(Unicode::isWhitespace(c));
        EXPECT_EQ(Unicode::isSpaceOrTab(c), c != U'\u0085');
    }
}

TEST(UnicodeTextTest, TrimmingSets)
{
    // Trimming spaces and tabs removes the leading no-break space but keeps the trailing " \n",
    // since it stops at the newline. The second set also strips newlines, U+2029 included, and can
    // leave an empty string.
    EXPECT_EQ(Unicode::trimSpacesAndTabs(u" \t\u00A0word \n"), u"word \n");
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(u" \t\nword\u2029 \r\n"), u"word");
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(u" \n "), u"");
    // The result counts UTF-16 units and equals the full length when the string is all whitespace.
    EXPECT_EQ(Unicode::leadingWhitespaceLength(u"  ab "), 2u);
    EXPECT_EQ(Unicode::leadingWhitespaceLength(u"   "), 3u);
}

TEST(UnicodeTextTest, CanonicalEquivalenceAndConversions)
{
    EXPECT_TRUE(Unicode::isCanonicallyEqual(u"caf\u00E9", u"cafe\u0301"));
    EXPECT_FALSE(Unicode::isCanonicallyEqual(u"cafe", u"caf\u00E9"));
    EXPECT_EQ(Unicode::toNFC(u"cafe\u0301"), u"caf\u00E9");
    EXPECT_EQ(Unicode::toUtf8(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(Unicode::fromUtf8("a\xF0\x9F\x98\x80"), u"a\U0001F600");
    // An invalid UTF-8 byte becomes U+FFFD rather than failing the conversion.
    EXPECT_EQ(Unicode::fromUtf8("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(Unicode::toLower(u"ÄBC"), u"äbc");
    std::size_t units = 0;
    // units receives how many UTF-16 units the code point took, 2 for a pair. codePointBefore at
    // offset 3 reads the pair that ends there.
    EXPECT_EQ(Unicode::codePointAt(u"\U0001F600", 0, &units), U'\U0001F600');
    EXPECT_EQ(units, 2u);
    EXPECT_EQ(Unicode::codePointBefore(u"x\U0001F600", 3, &units), U'\U0001F600');
}
