#include "ReadingOrderParagraphs.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::ReadingOrderEngine;
using test::engineLine;

namespace {

struct Placed
{
    std::u16string text;
    double x = 0;
    double width = 300;
    double gapAbove = 2; // from the previous line's bottom
};

// A text block of lines 10 high placed one under another.
Block block(const std::vector<Placed>& placed)
{
    Block b;
    double y = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (i > 0) {
            y += 10 + placed[i].gapAbove;
        }
        b.lines.push_back(engineLine(placed[i].text, ScreenRect(placed[i].x, y, placed[i].width, 10)));
    }
    b.rect = unitedRect(b.lines);
    return b;
}

struct Shape
{
    std::size_t lines;
    BlockRole role;
    bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapes(const Block& b)
{
    std::vector<Shape> result;
    for (const Paragraph& p : paragraphs(b)) {
        result.push_back({ p.lines.size(), p.role });
    }
    return result;
}

void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.lines << " lines, " << toString(s.role);
}

} // namespace

TEST(ReadingOrderParagraphsTest, ListMarkers)
{
    struct Case
    {
        std::u16string text;
        bool marker;
    };
    const Case cases[] = {
        { u"• bullet", true },
        { u"- hyphen", true },
        { u"– en dash", true },
        { u"* asterisk", true },
        { u"▪ square", true },
        { u"  1. indented number", true },
        { u"123) three digits", true },
        { u"a. letter", true },
        { u"B) letter", true },
        { u"J. Smith wrote", true },
        { u"1234. four digits", false },
        { u"1.5 litres", false },
        { u"•no space", false },
        { u"plain text", false },
        { u"😀 emoji", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.text));
        EXPECT_EQ(matchesListMarker(c.text), c.marker);
    }
}

TEST(ReadingOrderParagraphsTest, Roles)
{
    const std::u16string chars79(79, u'x');
    struct Case
    {
        const char* name;
        std::vector<Placed> lines;
        std::vector<Shape> expected;
    };
    const Case cases[] = {
        { "one word", { { u"Introduction" } }, { { 1, BlockRole::Heading } } },
        { "one word with a full stop", { { u"Introduction." } }, { { 1, BlockRole::Body } } },
        { "emoji heading", { { u"Welcome 😀" } }, { { 1, BlockRole::Heading } } },
        { "two short lines", { { u"Getting" }, { u"started" } }, { { 2, BlockRole::Heading } } },
        { "three short lines", { { u"one" }, { u"two" }, { u"three" } }, { { 3, BlockRole::Body } } },
        { "79 characters", { { chars79 } }, { { 1, BlockRole::Heading } } },
        { "80 characters", { { chars79 + u"x" } }, { { 1, BlockRole::Body } } },
        { "list items", { { u"Shopping:" }, { u"• milk" }, { u"- bread" }, { u"2) eggs" } },
            { { 1, BlockRole::Body }, { 1, BlockRole::ListItem }, { 1, BlockRole::ListItem },
                { 1, BlockRole::ListItem } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapes(block(c.lines)), c.expected);
    }
}

TEST(ReadingOrderParagraphsTest, WhereParagraphsBreak)
{
    // Line height 10: a gap over 6 splits; an indent over 10 after a full stop splits; a line
    // narrower than 210 (0.7 of the block's 300) ending a sentence splits.
    struct Case
    {
        const char* name;
        std::vector<Placed> lines;
        std::size_t paragraphs;
    };
    const Case cases[] = {
        { "gap of 0.6 line heights", { { u"first line of text" }, { u"second line", 0, 300, 6 } }, 1 },
        { "gap above 0.6 line heights", { { u"first line of text" }, { u"second line", 0, 300, 6.5 } }, 2 },
        { "indent after a full stop", { { u"It ends here." }, { u"New start", 11, 289 } }, 2 },
        { "indent without a full stop", { { u"It runs on" }, { u"and on", 11, 289 } }, 1 },
        { "full line ending a sentence", { { u"It ends here." }, { u"Next one" } }, 1 },
        { "short line ending a sentence", { { u"It ends here.", 0, 209 }, { u"Next one" } }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraphs(block(c.lines)).size(), c.paragraphs);
    }
    EXPECT_TRUE(paragraphs(Block {}).empty());
}

TEST(ReadingOrderParagraphsTest, LineOffsetsPointAtEachLineAfterJoining)
{
    const auto result = paragraphs(block({ { u"This is an exam-" }, { u"ple of 😀 the" }, { u"offset rule." } }));
    ASSERT_EQ(result.size(), 1u);
    const Paragraph& p = result[0];
    EXPECT_EQ(p.text, u"This is an example of 😀 the offset rule.");
    EXPECT_EQ(p.lineOffsets, (std::vector<std::int64_t> { 0, 15, 29 }));
    EXPECT_EQ(p.text.substr(15, 3), u"ple");
    EXPECT_EQ(p.text.substr(29, 6), u"offset");
    EXPECT_EQ(p.rect, ScreenRect(0, 0, 300, 34));
}
