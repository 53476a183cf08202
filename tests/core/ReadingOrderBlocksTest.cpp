#include "ReadingOrderBlocks.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::ReadingOrderEngine;
using test::engineLine;

namespace {

std::size_t blockCount(std::vector<Line> lines)
{
    return groupIntoBlocks(std::move(lines)).size();
}

Block blockOf(const std::u16string& text, const ScreenRect& rect, double lineHeight = 10)
{
    Block block;
    block.lines.push_back(engineLine(text, ScreenRect(rect.minX(), rect.minY(), rect.width(), lineHeight)));
    block.lines.push_back(
        engineLine(text, ScreenRect(rect.minX(), rect.maxY() - lineHeight, rect.width(), lineHeight)));
    block.rect = rect;
    return block;
}

std::vector<std::u16string> order(std::vector<Block> blocks)
{
    std::vector<std::u16string> result;
    for (const Block& block : xyCutOrder(std::move(blocks))) {
        result.push_back(block.lines.front().text);
    }
    return result;
}

} // namespace

TEST(ReadingOrderBlocksTest, WhichLinesBelongTogether)
{
    struct Case
    {
        const char* name;
        ScreenRect below; // the line under "top", which is 0..100 wide and 10 high at y 0
        std::size_t blocks;
    };
    const Case cases[] = {
        { "vertical gap 2.2 line heights", ScreenRect(0, 32, 100, 10), 1 },
        { "vertical gap 2.3 line heights", ScreenRect(0, 33, 100, 10), 2 },
        { "overlap of exactly -0.5 line heights", ScreenRect(0, 5, 100, 10), 1 },
        { "height ratio exactly 1.6", ScreenRect(0, 12, 100, 16), 2 },
        { "height ratio 1.5", ScreenRect(0, 12, 100, 15), 1 },
        { "half of the narrower line over the other", ScreenRect(90, 12, 20, 10), 1 },
        { "less than half over the other", ScreenRect(91, 12, 20, 10), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            blockCount({ engineLine(u"top", ScreenRect(0, 0, 100, 10)), engineLine(u"below", c.below) }), c.blocks);
    }
    // Lines lower than a point count as a point high, so heights 0.2 and 0.5 are not too different.
    EXPECT_EQ(
        blockCount({ engineLine(u"a", ScreenRect(0, 0, 100, 0.2)), engineLine(u"b", ScreenRect(0, 0.5, 100, 0.5)) }),
        1u);
    EXPECT_EQ(blockCount({}), 0u);
}

TEST(ReadingOrderBlocksTest, BlocksLinkThroughThirdLinesAndSortTheirLines)
{
    // a and c are too far apart to join directly; b lies between them and joins both.
    const auto blocks = groupIntoBlocks({ engineLine(u"c", ScreenRect(0, 44, 100, 10)),
        engineLine(u"a", ScreenRect(0, 0, 100, 10)), engineLine(u"b", ScreenRect(0, 22, 100, 10)) });
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<std::u16string> texts;
    for (const Line& line : blocks[0].lines) {
        texts.push_back(line.text);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string> { u"a", u"b", u"c" }));
    EXPECT_EQ(blocks[0].rect, ScreenRect(0, 0, 100, 54));
    EXPECT_FALSE(blocks[0].isTable());
}

TEST(ReadingOrderBlocksTest, XYCutReadsColumnsThenBands)
{
    // Two columns with a 20-point gutter (0.4 line heights is 4): left column first, even when it starts lower.
    EXPECT_EQ(order({ blockOf(u"right", ScreenRect(220, 0, 200, 300)), blockOf(u"left", ScreenRect(0, 50, 200, 300)) }),
        (std::vector<std::u16string> { u"left", u"right" }));
    // A heading across both columns: no column cut; the heading is the first band, then the columns.
    EXPECT_EQ(order({ blockOf(u"right", ScreenRect(220, 40, 200, 300)), blockOf(u"left", ScreenRect(0, 40, 200, 300)),
                  blockOf(u"heading", ScreenRect(0, 0, 420, 20)) }),
        (std::vector<std::u16string> { u"heading", u"left", u"right" }));
    // A gutter narrower than 0.4 line heights does not cut; bands overlapping by 0.2 line heights still separate.
    EXPECT_EQ(order({ blockOf(u"lower", ScreenRect(203, 18, 100, 20)), blockOf(u"upper", ScreenRect(0, 0, 200, 20)) }),
        (std::vector<std::u16string> { u"upper", u"lower" }));
    // Overlapping blocks: top to bottom, then left to right on one top edge.
    EXPECT_EQ(order({ blockOf(u"b", ScreenRect(50, 0, 100, 100)), blockOf(u"a", ScreenRect(0, 0, 100, 100)),
                  blockOf(u"c", ScreenRect(10, 5, 100, 100)) }),
        (std::vector<std::u16string> { u"a", u"b", u"c" }));
    EXPECT_TRUE(xyCutOrder({}).empty());
}
