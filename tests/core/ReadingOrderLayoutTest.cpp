#include "ReadingOrderLayout.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;
using namespace sayloft::ReadingOrderEngine;
using test::engineLine;

TEST(ReadingOrderLayoutTest, MedianIsTheUpperMiddle)
{
    EXPECT_EQ(median({}), 1.0);
    EXPECT_EQ(median({ 3, 1, 2 }), 2);
    EXPECT_EQ(median({ 1, 2, 3, 4 }), 3);

    Block block;
    EXPECT_EQ(block.lineHeight(), 1.0);
    for (double h : { 20.0, 10.0, 14.0, 12.0 }) {
        block.lines.push_back(engineLine(u"x", ScreenRect(0, 0, 10, h)));
    }
    EXPECT_EQ(block.lineHeight(), 14);
}

TEST(ReadingOrderLayoutTest, PerceivedLengthCountsGraphemes)
{
    EXPECT_EQ(perceivedLength(u"plain"), 5);
    EXPECT_EQ(perceivedLength(u"a😀b"), 3);
    EXPECT_EQ(perceivedLength(u"e\u0301"), 1);
    EXPECT_EQ(perceivedLength(u""), 0);
}

TEST(ReadingOrderLayoutTest, DedupeKeepsTheFirstOfOverlappingTwins)
{
    // Boxes 30 wide offset by x: IoU = (30 - x) / (30 + x); x = 10 gives exactly 0.5.
    struct Case
    {
        const char* name;
        std::u16string secondText;
        double offset;
        std::size_t kept;
    };
    const Case cases[] = {
        { "same text, IoU above 0.5", u"Hello", 9, 1 },
        { "same text, IoU 0.5", u"Hello", 10, 2 },
        { "different text", u"Help", 0, 2 },
        { "canonically equal text", u"caf\u00e9", 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string first = c.secondText == u"caf\u00e9" ? u"cafe\u0301" : u"Hello";
        const auto kept = dedupe(
            { engineLine(first, ScreenRect(0, 0, 30, 10)), engineLine(c.secondText, ScreenRect(c.offset, 0, 30, 10)) });
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept.front().text, first);
    }
    // Twins far apart in the list are still found, whatever lies between them.
    std::vector<Line> many;
    for (int i = 0; i < 50; ++i) {
        many.push_back(engineLine(u"row", ScreenRect(0, 20.0 * i, 100, 10)));
    }
    many.push_back(engineLine(u"row", ScreenRect(1, 20.0 * 3 + 1, 100, 10)));
    EXPECT_EQ(dedupe(many).size(), 50u);
}

TEST(ReadingOrderLayoutTest, SplitAtGuttersCutsWideWordGaps)
{
    // Words at chosen places on a line 10 high: the threshold is 15.
    const auto lineWithGap = [](double gap, double height) {
        Line line { u"left right", ScreenRect(0, 0, 50 + gap, height), 0.7f, {} };
        line.words = { { u"left", ScreenRect(0, 0, 20, height), { 0, 4 } },
            { u"right", ScreenRect(20 + gap, 0, 30, height), { 5, 5 } } };
        return line;
    };
    EXPECT_EQ(splitAtGutters(lineWithGap(15, 10)).size(), 1u);
    const auto pieces = splitAtGutters(lineWithGap(15.5, 10));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, u"left");
    EXPECT_EQ(pieces[1].text, u"right");
    EXPECT_EQ(pieces[1].words.front().utf16Range, (Utf16Range { 0, 5 }));
    EXPECT_EQ(pieces[1].rect, ScreenRect(35.5, 0, 30, 10));
    EXPECT_EQ(pieces[1].confidence, 0.7f);
    // A line lower than 1 point splits at gaps over 1.5 points.
    EXPECT_EQ(splitAtGutters(lineWithGap(1.6, 0.5)).size(), 2u);

    const Line single = engineLine(u"alone", ScreenRect(0, 0, 50, 10));
    EXPECT_EQ(splitAtGutters(single), std::vector<Line> { single });
}

// Word ranges come from the recogniser: a word without one, or with one far outside the text, must
// keep it through the layout's shifts instead of overflowing or turning into a range somewhere else.
TEST(ReadingOrderLayoutTest, ShiftsKeepMissingAndOutlyingWordRanges)
{
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::vector<Utf16Range> odd = { { kNotFound, 0 }, { kNotFound - 1, 3 }, { kMin, 2 }, { kMin + 1, 0 } };
    const std::vector<Utf16Range> merged = { { kNotFound, 0 }, { kNotFound, 3 }, { kMin + 5, 2 }, { kMin + 6, 0 } };
    const std::vector<Utf16Range> split = { { kNotFound, 0 }, { kNotFound - 4, 3 }, { kMin, 2 }, { kMin, 0 } };
    for (std::size_t i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << odd[i].location);
        // Merging "right" after "left" moves its words by 5 units.
        Line right = engineLine(u"right", ScreenRect(52, 0, 40, 10));
        right.words.front().utf16Range = odd[i];
        const auto lines = mergeSameRowFragments({ engineLine(u"left", ScreenRect(0, 0, 50, 10)), right });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].words.back().utf16Range, merged[i]);

        // A piece after a gutter counts from its first word, here 3 units into the line.
        Line wide { u"a  b c d", ScreenRect(0, 0, 300, 10), 0.9f, {} };
        wide.words = { { u"a", ScreenRect(0, 0, 10, 10), { 0, 1 } }, { u"b", ScreenRect(100, 0, 10, 10), { 3, 1 } },
            { u"c", ScreenRect(112, 0, 10, 10), odd[i] }, { u"d", ScreenRect(124, 0, 10, 10), { 7, 1 } } };
        const auto pieces = splitAtGutters(wide);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[1].text, u"b c d");
        EXPECT_EQ(pieces[1].words[1].utf16Range, split[i]);
    }
}

TEST(ReadingOrderLayoutTest, SplitKeepsEmojiWithinItsPiece)
{
    Line line { u"😀 a   b", ScreenRect(0, 0, 200, 10), 1.0f, {} };
    line.words = { { u"😀", ScreenRect(0, 0, 10, 10), { 0, 2 } }, { u"a", ScreenRect(15, 0, 5, 10), { 3, 1 } },
        { u"b", ScreenRect(100, 0, 5, 10), { 7, 1 } } };
    const auto pieces = splitAtGutters(line);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, u"😀 a");
    EXPECT_EQ(pieces[1].text, u"b");
}

TEST(ReadingOrderLayoutTest, MergeJoinsFragmentsOfOneRow)
{
    // a: 0..50 wide, 10 high at y 0; b is placed by gap, height and vertical shift.
    struct Case
    {
        const char* name;
        double gap;
        double height;
        double shift;
        bool merged;
    };
    const Case cases[] = {
        { "heights 10 and 13, gap 2", 2, 13, 0, true },
        { "height ratio exactly 1.4", 2, 14, 0, false },
        { "gap exactly -0.2 h", -2, 10, 0, true },
        { "gap exactly 0.6 h", 6, 10, 0, false },
        { "vertical overlap exactly 0.6 h", 2, 10, 4, false },
        { "vertical overlap above 0.6 h", 2, 10, 3.9, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = mergeSameRowFragments({ engineLine(u"first", ScreenRect(0, 0, 50, 10), 0.9f),
            engineLine(u"second", ScreenRect(50 + c.gap, c.shift, 60, c.height), 0.6f) });
        ASSERT_EQ(lines.size(), c.merged ? 1u : 2u);
        if (c.merged) {
            EXPECT_EQ(lines[0].text, u"first second");
            EXPECT_EQ(lines[0].confidence, 0.6f);
            EXPECT_EQ(lines[0].words.back().utf16Range, (Utf16Range { 6, 6 }));
        }
    }
}

TEST(ReadingOrderLayoutTest, MergeChainsFragmentsAndSorts)
{
    const auto lines = mergeSameRowFragments(
        { engineLine(u"below", ScreenRect(0, 40, 50, 10)), engineLine(u"c", ScreenRect(63, 0, 10, 10)),
            engineLine(u"b", ScreenRect(52, 0, 10, 10)), engineLine(u"a", ScreenRect(0, 0, 50, 10)) });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, u"a b c");
    EXPECT_EQ(lines[0].words[2].utf16Range, (Utf16Range { 4, 1 }));
    EXPECT_EQ(lines[0].words[2].text, u"c");
    EXPECT_EQ(lines[1].text, u"below");
    // A fragment to the left of the line is never merged into it.
    EXPECT_EQ(mergeSameRowFragments(
                  { engineLine(u"a", ScreenRect(0, 0, 50, 10)), engineLine(u"left", ScreenRect(-30, 1, 25, 10)) })
                  .size(),
        2u);
}
