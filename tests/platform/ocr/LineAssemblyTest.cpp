#include "ocr/LineAssembly.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using LineAssembly::Glyph;
using LineAssembly::Word;

// A glyph 8 pixels wide at x whose ink lies somewhere in rows 10 to 22.
Glyph glyph(const char* utf8, double x)
{
    return { utf8, ImageBox { x, 12, 8, 10 } };
}

// A word of glyphs each 8 pixels apart from x, boxed by the recogniser as a whole.
Word word(std::initializer_list<const char*> glyphs, double x)
{
    Word w;
    double right = x;
    for (const char* utf8 : glyphs) {
        w.glyphs.push_back(glyph(utf8, right));
        right += 8;
    }
    w.box = ImageBox { x, 12, right - x, 10 };
    return w;
}

// The line box that the caller measured: rows 8 to 28.
constexpr ImageBox kLineBox { 0, 8, 66, 20 };

TEST(LineAssemblyTest, WordRangesCountUtf16UnitsAndWordsSpanTheLineBox)
{
    // "😀 Hi, yo": the emoji takes two UTF-16 units, so "Hi" starts at 3.
    const std::vector<Word> words { word({ "😀" }, 0), word({ "H", "i", "," }, 20), word({ "y", "o" }, 50) };
    const auto lines = LineAssembly::assemble(words, kLineBox, 0.87f, 100);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"😀 Hi, yo");
    EXPECT_FLOAT_EQ(lines[0].confidence, 0.87f);
    EXPECT_EQ(lines[0].box, kLineBox);
    // Each word is as wide as its glyphs (the comma is no part of "Hi") and as high as the line box,
    // whatever rows its own ink takes.
    const std::vector<RecognizedWord> expected {
        { u"Hi", ImageBox { 20, 8, 16, 20 }, Utf16Range { 3, 2 } },
        { u"yo", ImageBox { 50, 8, 16, 20 }, Utf16Range { 7, 2 } },
    };
    EXPECT_EQ(lines[0].words, expected);
}

TEST(LineAssemblyTest, LeadingBlanksAreDroppedAndUnboxedWordsLeftOut)
{
    Word unboxed { { Glyph { "a", std::nullopt } }, std::nullopt };
    const std::vector<Word> words { word({ " " }, 0), unboxed, word({ "b" }, 30) };
    const auto lines = LineAssembly::assemble(words, kLineBox, 1.5f, 100);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"a b");
    EXPECT_EQ(lines[0].box, (ImageBox { 0, 8, 38, 20 })); // as wide as the words that have boxes
    EXPECT_FLOAT_EQ(lines[0].confidence, 1.0f);
    ASSERT_EQ(lines[0].words.size(), 1u);
    EXPECT_EQ(lines[0].words[0].text, u"b");
    EXPECT_EQ(lines[0].words[0].range, (Utf16Range { 2, 1 }));
}

TEST(LineAssemblyTest, BlankLineGivesNothing)
{
    EXPECT_TRUE(LineAssembly::assemble({}, kLineBox, 0.5f, 100).empty());
    EXPECT_TRUE(LineAssembly::assemble({ word({ " " }, 0) }, kLineBox, 0.5f, 100).empty());
}

// less and vi mark each row after the end of the text with "~": such a line is no text of the
// window's, however the recogniser spells the mark; a tilde inside a line's text is kept.
TEST(LineAssemblyTest, FillerMarksAloneGiveNothing)
{
    const struct
    {
        const char* name;
        std::vector<Word> words;
        std::u16string kept; // empty: no line
    } cases[] = {
        { "a tilde", { word({ "~" }, 0) }, u"" },
        { "two tildes apart", { word({ "~" }, 0), word({ "~" }, 20) }, u"" },
        { "a run of tildes", { word({ "~", "~", "~" }, 0) }, u"" },
        { "a small tilde", { word({ "\u02DC" }, 0) }, u"" },
        { "a tilde operator", { word({ "\u223C" }, 0) }, u"" },
        { "a tilde before a word", { word({ "~" }, 0), word({ "a", "b" }, 20) }, u"~ ab" },
        { "a home folder", { word({ "~", "/", "x" }, 0) }, u"~/x" },
        { "a dash", { word({ "-" }, 0) }, u"-" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = LineAssembly::assemble(c.words, kLineBox, 0.9f, 100);
        if (c.kept.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.kept);
        }
    }
}

TEST(LineAssemblyTest, ALineWithoutAnyBoxedWordKeepsTheLineBox)
{
    const std::vector<Word> words { { { Glyph { "a", std::nullopt } }, std::nullopt } };
    const auto lines = LineAssembly::assemble(words, kLineBox, 0.5f, 100);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].box, kLineBox);
    EXPECT_TRUE(lines[0].words.empty());
}

TEST(LineAssemblyTest, ALineAcrossAGutterComesOutAsOneLinePerColumn)
{
    // "end of column." at 0 to 110, then "1. Next" from 140: a blank of 30 pixels.
    const std::vector<Word> words {
        word({ "e", "n", "d" }, 0),
        word({ "o", "f" }, 30),
        word({ "c", "o", "l", "u", "m", "n", "." }, 54),
        word({ "1", "." }, 140),
        word({ "N", "e", "x", "t" }, 166),
    };
    struct Case
    {
        const char* name;
        double gutter;
        std::vector<std::u16string> texts;
    };
    const Case cases[] = {
        { "the blank is wider than a gutter", 29.9, { u"end of column.", u"1. Next" } },
        { "the blank is exactly a gutter", 30, { u"end of column. 1. Next" } },
    };
    const ImageBox lineBox { 0, 8, 198, 20 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = LineAssembly::assemble(words, lineBox, 0.8f, c.gutter);
        std::vector<std::u16string> texts;
        for (const RecognizedLine& line : lines)
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.texts);
    }

    // Each piece is as wide as its words, as high as the line box, with the line's confidence;
    // word ranges count in the piece's own text.
    const auto lines = LineAssembly::assemble(words, lineBox, 0.8f, 20);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].box, (ImageBox { 0, 8, 110, 20 }));
    EXPECT_EQ(lines[1].box, (ImageBox { 140, 8, 58, 20 }));
    EXPECT_FLOAT_EQ(lines[1].confidence, 0.8f);
    const std::vector<RecognizedWord> second {
        { u"1", ImageBox { 140, 8, 8, 20 }, Utf16Range { 0, 1 } },
        { u"Next", ImageBox { 166, 8, 32, 20 }, Utf16Range { 3, 4 } },
    };
    EXPECT_EQ(lines[1].words, second);
}

} // namespace
} // namespace sayloft
