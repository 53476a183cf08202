#include "ocr/LineAssembly.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using LineAssembly::Glyph;

ImageBox box(double x)
{
    return { x, 10, 8, 12 };
}

TEST(LineAssemblyTest, WordRangesCountUtf16UnitsAndBoxesJoinTheirGlyphs)
{
    // "😀 Hi, yo": the emoji takes two UTF-16 units, so "Hi" starts at 3.
    const std::vector<Glyph> glyphs {
        { "😀", box(0), true },
        { "H", box(20), true },
        { "i", box(28), false },
        { ",", box(36), false },
        { "y", box(50), true },
        { "o", box(58), false },
    };
    const auto line = LineAssembly::assemble(glyphs, ImageBox { 0, 8, 66, 16 }, 0.87f);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, u"😀 Hi, yo");
    EXPECT_FLOAT_EQ(line->confidence, 0.87f);
    const std::vector<RecognizedWord> expected {
        { u"Hi", ImageBox { 20, 10, 16, 12 }, Utf16Range { 3, 2 } },
        { u"yo", ImageBox { 50, 10, 16, 12 }, Utf16Range { 7, 2 } },
    };
    EXPECT_EQ(line->words, expected);
}

TEST(LineAssemblyTest, LeadingBlanksAreDroppedAndUnboxedWordsLeftOut)
{
    const std::vector<Glyph> glyphs {
        { " ", box(0), true },
        { "a", std::nullopt, true },
        { "b", box(30), true },
    };
    const auto line = LineAssembly::assemble(glyphs, ImageBox {}, 1.5f);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, u"a b");
    EXPECT_FLOAT_EQ(line->confidence, 1.0f);
    ASSERT_EQ(line->words.size(), 1u);
    EXPECT_EQ(line->words[0].text, u"b");
    EXPECT_EQ(line->words[0].range, (Utf16Range { 2, 1 }));
}

TEST(LineAssemblyTest, BlankLineGivesNothing)
{
    EXPECT_FALSE(LineAssembly::assemble({}, ImageBox {}, 0.5f));
    EXPECT_FALSE(LineAssembly::assemble({ { " ", box(0), true } }, ImageBox {}, 0.5f));
}

} // namespace
} // namespace sayloft
