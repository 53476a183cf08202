/*
 * Checks UTF16Text's offset helpers on strings whose surrogate pairs and multi-unit clusters make
 * raw unit offsets land mid-character. Range helpers are tested on plain numbers. Snapping,
 * substring, suffix and prefix helpers are expected to move such offsets to whole-character
 * boundaries, and to pin or reject out-of-range input.
 */
#include "UTF16Text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;

namespace {
const std::u16string kEmojiAb = u"\U0001F600ab"; // surrogate pair then "ab"
const std::u16string kAccent = u"e\u0301x"; // e + combining acute, then x
const std::u16string kXEmojiY = u"x\U0001F600y"; // a pair after another character
const std::u16string kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"; // ZWJ sequence (8 units) + "!"
} // namespace

TEST(UTF16TextTest, ClampCases)
{
    struct Case
    {
        Utf16Range range;
        std::int64_t length;
        std::optional<Utf16Range> expected;
    };
    // Clamping clips the end to the text length: {5, 10} in 8 units gives length 8 - 5 = 3, and
    // {12, 4} starts past the end, so it becomes an empty range at 8. A negative start, kNotFound,
    // a negative length or a negative text length gives nullopt. An overflowing end still clips,
    // here to {3, 5}.
    const Case cases[] = {
        { { 5, 10 }, 8, Utf16Range { 5, 3 } },
        { { 12, 4 }, 8, Utf16Range { 8, 0 } },
        { { -1, 3 }, 8, std::nullopt },
        { { kNotFound, 0 }, 8, std::nullopt },
        { { 0, -1 }, 8, std::nullopt },
        { { 0, 1 }, -1, std::nullopt },
        { { 3, INT64_MAX }, 8, Utf16Range { 3, 5 } }, // the end overflows
        { { 0, 0 }, 0, Utf16Range { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.location << "," << c.range.length << " in " << c.length);
        EXPECT_EQ(UTF16Text::clamp(c.range, c.length), c.expected);
    }
}

TEST(UTF16TextTest, ShiftedKeepsTheMarkerAndHoldsTheEnds)
{
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        Utf16Range range;
        std::int64_t by;
        Utf16Range expected;
    };
    // Only the location moves, and it saturates: kNotFound stays kNotFound, two below kNotFound
    // plus 6 stops at kNotFound, and two above the int64 minimum minus 6 stops at that minimum.
    const Case cases[] = {
        { { 3, 2 }, 4, { 7, 2 } },
        { { 3, 2 }, -5, { -2, 2 } },
        { { kNotFound, 0 }, 6, { kNotFound, 0 } },
        { { kNotFound, 4 }, -6, { kNotFound, 4 } },
        { { kNotFound - 2, 1 }, 6, { kNotFound, 1 } },
        { { kMin + 2, 1 }, -6, { kMin, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.location << " by " << c.by);
        EXPECT_EQ(UTF16Text::shifted(c.range, c.by), c.expected);
    }
}

TEST(UTF16TextTest, SnapsToComposedCharacters)
{
    struct Case
    {
        const std::u16string* text;
        std::int64_t offset;
        std::int64_t down;
        std::int64_t up;
    };
    // kEmojiAb is four units. Offset 1 is inside the pair, so it snaps down to 0 and up to 2,
    // while boundary offsets stay put. Offsets outside 0..4 are pinned to the ends. Inside
    // kFamily's eight-unit sequence, offsets snap to 0 or 8.
    const Case cases[] = {
        { &kEmojiAb, 1, 0, 2 },
        { &kEmojiAb, 2, 2, 2 },
        { &kEmojiAb, -5, 0, 0 },
        { &kEmojiAb, 0, 0, 0 },
        { &kEmojiAb, 4, 4, 4 },
        { &kEmojiAb, 99, 4, 4 },
        { &kAccent, 1, 0, 2 },
        { &kAccent, 2, 2, 2 },
        { &kFamily, 3, 0, 8 },
        { &kFamily, 7, 0, 8 },
        { &kFamily, 8, 8, 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(UTF16Text::snapDown(c.offset, *c.text), c.down);
        EXPECT_EQ(UTF16Text::snapUp(c.offset, *c.text), c.up);
        EXPECT_EQ(UTF16Text::index(*c.text, c.offset), c.down);
    }
}

TEST(UTF16TextTest, SubstringAndSuffix)
{
    EXPECT_EQ(UTF16Text::substring(kEmojiAb, { 1, 1 }), std::u16string(u"\U0001F600"));
    EXPECT_EQ(UTF16Text::substring(kEmojiAb, { 0, 0 }), std::u16string());
    // On empty text a non-negative range clips to an empty string, not nullopt.
    EXPECT_EQ(UTF16Text::substring(u"", { 0, 5 }), std::u16string());
    EXPECT_EQ(UTF16Text::substring(u"", { 3, 0 }), std::u16string());
    EXPECT_EQ(UTF16Text::substring(kEmojiAb, { -1, 2 }), std::nullopt);
    // Starting at the combining acute, the range grows down to its base "e", so {1, 2} covers all
    // three units.
    EXPECT_EQ(UTF16Text::substring(kAccent, { 1, 2 }), std::u16string(kAccent));
    // The suffix start snaps down too: offset 1 is inside the pair, so the whole string returns.
    EXPECT_EQ(UTF16Text::suffix(kEmojiAb, 1), kEmojiAb);
    EXPECT_EQ(UTF16Text::suffix(kEmojiAb, 3), std::u16string(u"b"));
    EXPECT_EQ(UTF16Text::suffix(kEmojiAb, 50), std::u16string());
}

TEST(UTF16TextTest, CodePointLengthCountsOnlyWholePairs)
{
    const std::u16string loneLead = u"a\xD83D"; // a lead surrogate at the end, without its trail
    const std::u16string loneTrail = u"\xDE00z";
    struct Case
    {
        const std::u16string* text;
        std::int64_t index;
        std::int64_t length;
    };
    // Only a lead surrogate followed by its trail gives 2; the trail half, out-of-range indices
    // and lone surrogates give 1.
    const Case cases[] = {
        { &kXEmojiY, 0, 1 },
        { &kXEmojiY, 1, 2 }, // the pair starts here
        { &kXEmojiY, 2, 1 }, // its second half
        { &kXEmojiY, 3, 1 },
        { &kXEmojiY, 4, 1 }, // past the end
        { &kXEmojiY, -1, 1 },
        { &loneLead, 1, 1 },
        { &loneTrail, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(UTF16Text::codePointLength(*c.text, c.index), c.length);
    }
    EXPECT_TRUE(UTF16Text::isLeadSurrogate(kXEmojiY[1]));
    EXPECT_TRUE(UTF16Text::isTrailSurrogate(kXEmojiY[2]));
    EXPECT_FALSE(UTF16Text::isLeadSurrogate(kXEmojiY[2]));
    EXPECT_FALSE(UTF16Text::isTrailSurrogate(kXEmojiY[1]));
    EXPECT_FALSE(UTF16Text::isLeadSurrogate(u'x'));
}

TEST(UTF16TextTest, CountsAndCutsWholeComposedCharacters)
{
    // "e" + combining acute, an emoji (a surrogate pair), a flag (two pairs), then "x".
    const std::u16string text = u"e\u0301\U0001F600\U0001F1EB\U0001F1F7x";
    // Nine units form four composed characters of widths 2, 2, 4 and 1.
    EXPECT_EQ(UTF16Text::composedCount(text), 4);
    EXPECT_EQ(UTF16Text::composedCount(u""), 0);

    struct Case
    {
        std::int64_t count;
        std::int64_t length;
    };
    // Prefix lengths accumulate those widths; a negative count gives 0 and too large a count stays
    // at 9.
    for (const Case& c :
        { Case { -1, 0 }, Case { 0, 0 }, Case { 1, 2 }, Case { 2, 4 }, Case { 3, 8 }, Case { 4, 9 }, Case { 5, 9 } }) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(UTF16Text::composedPrefixLength(text, c.count), c.length);
    }
    EXPECT_EQ(UTF16Text::composedPrefixLength(u"", 3), 0);
    EXPECT_EQ(UTF16Text::composedPrefix(text, 2), u"e\u0301\U0001F600");
}
