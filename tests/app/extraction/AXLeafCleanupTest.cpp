/*
 * Tests AXLeafCleanup, which turns extracted leaves (text, optional frame, heading and table-row
 * flags, optional line height) into paragraph blocks. Rule tests build leaves from a Shape through
 * leaf() and call startsParagraph, turnsOnLineHeights, gluesOn, mayCover, staysUncovered and
 * listMarkerLength directly. Paragraph tests give leaf lists to paragraphs() and compare the
 * blocks' texts, roles and source orders, and they check that ParagraphEnd ends a read where
 * paragraphs() starts a block. Fixture tests load JSON into an AXExtractorHarness and run the
 * cleanup on the extractor's queue through onQueue, because per-character bounds are requested
 * from the backend there; TearDown then checks that no request reached the main thread.
 */
#include "extraction/AXLeafCleanup.h"

#include "AXExtractorHarness.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;
using Leaf = AccessibilityExtractor::Leaf;

namespace {

// The parts of a leaf that the rules read. The defaults make an unframed body leaf.
struct Shape
{
    std::u16string text;
    std::optional<ScreenRect> frame;
    bool heading = false;
    bool tableRow = false;
};

Leaf leaf(const Shape& s)
{
    // The leaf gets a default AXElement, which the AX helpers answer with empty results, so only
    // the Shape's values can decide.
    return Leaf { AXElement(), s.text, s.frame, s.heading, s.tableRow };
}

TEST(ParagraphRulesTest, WhereANewParagraphStarts)
{
    struct Case
    {
        const char* name;
        Shape last;
        Shape next;
        bool starts;
    };
    // Gap is next top minus last bottom. With 20-point lines the break falls between 8.9 and 9,
    // that is 0.45 of the height. The 60-point lines break at 18, which is 0.45 of 40, so a
    // frame's height counts at most 40. A next leaf whose top lies within the last line does not
    // break. A leaf that starts above the last one's top does break.
    const std::vector<Case> cases {
        { "unframed after a full stop", { u"One.", std::nullopt }, { u"Two", std::nullopt }, true },
        { "unframed after a word", { u"One", std::nullopt }, { u"two", std::nullopt }, false },
        { "unframed after an empty text", { u"", std::nullopt }, { u"two", std::nullopt }, false },
        { "one side framed only", { u"One:", ScreenRect(0, 0, 50, 20) }, { u"two", std::nullopt }, true },
        { "a table row after body", { u"One", std::nullopt }, { u"Row 1: a.", std::nullopt, false, true }, true },
        { "body after a table row", { u"Row 1: a.", std::nullopt, false, true }, { u"two", std::nullopt }, true },
        { "heading to body", { u"Title", std::nullopt, true }, { u"text", std::nullopt }, true },
        { "gap of 8.9 between 20-point lines", { u"a", ScreenRect(0, 0, 50, 20) },
            { u"b", ScreenRect(0, 28.9, 50, 20) }, false },
        { "gap of 9 between 20-point lines", { u"a", ScreenRect(0, 0, 50, 20) }, { u"b", ScreenRect(0, 29, 50, 20) },
            true },
        { "60-point lines measure 40: gap 17.9", { u"a", ScreenRect(0, 0, 50, 60) },
            { u"b", ScreenRect(0, 77.9, 50, 60) }, false },
        { "60-point lines measure 40: gap 18", { u"a", ScreenRect(0, 0, 50, 60) }, { u"b", ScreenRect(0, 78, 50, 60) },
            true },
        { "same line", { u"a", ScreenRect(0, 0, 50, 20) }, { u"b", ScreenRect(300, 5, 50, 20) }, false },
        { "a new column level with the last top", { u"a", ScreenRect(0, 100, 50, 20) },
            { u"b", ScreenRect(300, 89, 50, 20) }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXLeafCleanup::startsParagraph(leaf(c.last), leaf(c.next)), c.starts);
    }
}

// A leaf may hold a whole paragraph of several lines: the gap to the next leaf is measured in the
// height of one of its lines, once known, not in the leaf's.
TEST(ParagraphRulesTest, GapsAreMeasuredInLinesNotInParagraphs)
{
    struct Case
    {
        const char* name;
        ScreenRect last;
        // The measured height of one line inside the leaf, when it is known.
        std::optional<double> lastLine;
        ScreenRect next;
        std::optional<double> nextLine;
        bool starts;
        bool turns; // whether measuring the lines may change the answer of the frames alone
    };
    // Next top 73 leaves a gap of 16. From the frames alone the capped height 40 gives a threshold
    // of 18, so there is no break. With 19-point lines the threshold is 8.55, so 16 breaks, 8.5
    // does not and 8.6 does. One measured side is enough to break.
    const ScreenRect paragraph(0, 0, 500, 57); // three lines of 19 points
    const std::vector<Case> cases {
        { "paragraphs 16 apart, lines unknown", paragraph, std::nullopt, ScreenRect(0, 73, 500, 57), std::nullopt,
            false, true },
        { "paragraphs 16 apart, lines of 19", paragraph, 19, ScreenRect(0, 73, 500, 57), 19, true, true },
        { "one of them measured", paragraph, std::nullopt, ScreenRect(0, 73, 500, 57), 19, true, true },
        { "a gap of 8.5 in lines of 19", paragraph, 19, ScreenRect(0, 65.5, 500, 57), 19, false, true },
        { "a gap of 8.6 in lines of 19", paragraph, 19, ScreenRect(0, 65.6, 500, 57), 19, true, true },
        { "a line that touches the last", paragraph, 19, ScreenRect(0, 57, 500, 19), 19, false, false },
        { "a run on the last line", paragraph, 19, ScreenRect(200, 38, 80, 19), 19, false, false },
        { "far below by the frames already", paragraph, 19, ScreenRect(0, 90, 500, 57), 19, true, false },
        { "a measured line taller than the frame counts as the frame", ScreenRect(0, 0, 500, 20), 30,
            ScreenRect(0, 28.9, 500, 20), std::nullopt, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto last = leaf({ u"a", c.last });
        last.lineHeight = c.lastLine;
        auto next = leaf({ u"b", c.next });
        next.lineHeight = c.nextLine;
        EXPECT_EQ(AXLeafCleanup::startsParagraph(last, next), c.starts);
        // Heights are cleared first, because turnsOnLineHeights judges from the frames alone
        // whether measuring lines could flip the answer.
        last.lineHeight = next.lineHeight = std::nullopt;
        EXPECT_EQ(AXLeafCleanup::turnsOnLineHeights(last, next), c.turns);
    }
}

TEST(ParagraphRulesTest, WhatIsGluedWithoutABlank)
{
    struct Case
    {
        const char* name;
        std::u16string paragraph;
        Shape last;
        Shape next;
        bool glued;
    };
    // Starts that lie 0.3 past x = 100 glue the runs and 0.5 past do not. A run that begins
    // further left on the same line glues, and one on the next line never does by position.
    const ScreenRect word(50, 0, 50, 20); // ends at x = 100
    const std::vector<Case> cases {
        { "styled run 0.3 points on", u"super", { u"super", word }, { u"market", ScreenRect(100.3, 0, 50, 20) }, true },
        { "0.5 points on is a new word", u"super", { u"super", word }, { u"market", ScreenRect(100.5, 0, 50, 20) },
            false },
        { "a run that begins further left", u"super", { u"super", word }, { u"x", ScreenRect(20, 2, 50, 20) }, true },
        { "next line is never glued by position", u"super", { u"super", word }, { u"x", ScreenRect(0, 20, 50, 20) },
            false },
        { "a comma", u"one", { u"one", std::nullopt }, { u", two", std::nullopt }, true },
        { "a closing quotation mark", u"“one", { u"“one", std::nullopt }, { u"” said", std::nullopt }, true },
        { "an apostrophe", u"don", { u"don", std::nullopt }, { u"'t", std::nullopt }, true },
        { "the paragraph ends in a line break", u"one\n", { u"one\n", std::nullopt }, { u"two", std::nullopt }, true },
        { "the leaf begins with a blank", u"one", { u"one", std::nullopt }, { u" two", std::nullopt }, true },
        { "two words", u"one", { u"one", std::nullopt }, { u"two", std::nullopt }, false },
        { "an emoji", u"one", { u"one", std::nullopt }, { u"😀", std::nullopt }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXLeafCleanup::gluesOn(c.paragraph, leaf(c.last), leaf(c.next)), c.glued);
    }
}

// The lines of a PDF viewer's text layer, each a leaf of its own: a line end inside a paragraph is a
// space, a word broken by a hyphen at a line end is one word again, a compound's hyphen stays.
TEST(ParagraphsTest, LineEndsOfAPageJoinAsWrappedLinesDo)
{
    struct Case
    {
        const char* name;
        std::u16string first;
        std::u16string second;
        double secondTop; // the first line lies at y 0, 18 high
        std::vector<std::u16string> blocks;
    };
    // The first line lies at y 0 with height 18. A top of 21 continues the paragraph, 40 starts a
    // new one, and 0.5 puts the leaf on the same line. A hyphen is dropped only between a
    // lowercase letter and a lowercase continuation at a line end. A capital, a blank before the
    // hyphen or an emoji before it keep the hyphen and add a space.
    const std::vector<Case> cases {
        { "a line end between two words", u"in her journal", u"every night", 21, { u"in her journal every night" } },
        { "a hyphen at the line end", u"the water-", u"front lamps", 21, { u"the waterfront lamps" } },
        { "blanks after the hyphen", u"the water- ", u"front lamps", 21, { u"the waterfront lamps" } },
        { "a compound's prefix keeps its hyphen", u"a well-", u"known ferry", 21, { u"a well-known ferry" } },
        { "a capital after the hyphen", u"the North-", u"East wind", 21, { u"the North- East wind" } },
        { "a dash after a blank", u"the pier -", u"at six", 21, { u"the pier - at six" } },
        { "a surrogate pair before the hyphen", u"the 😀-", u"ferry", 21, { u"the 😀- ferry" } },
        { "a hyphen on the same line", u"the water-", u"front", 0.5, { u"the water- front" } },
        { "the next paragraph", u"the water-", u"front lamps", 40, { u"the water-", u"front lamps" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A same-line second leaf is moved to x 300 so that it sits beside the first rather than
        // on top of it.
        const double x = c.secondTop < 1 ? 300 : 0;
        const auto blocks = AXLeafCleanup::paragraphs(
            { leaf({ c.first, ScreenRect(0, 0, 200, 18) }), leaf({ c.second, ScreenRect(x, c.secondTop, 200, 18) }) },
            0);
        std::vector<std::u16string> texts;
        for (const auto& block : blocks) {
            texts.push_back(block.text);
        }
        EXPECT_EQ(texts, c.blocks);
    }
}

// Firefox's PDF viewer boxes each line 23 points high, 21 points apart: the boxes of a paragraph's
// lines overlap, and the gap above the next paragraph (lines 33 points apart) is no wider than a
// line's gap elsewhere. Lines are still joined with a space, and the wider step opens a paragraph.
TEST(ParagraphsTest, LinesWhoseBoxesOverlapStayWordsApartAndParagraphsApart)
{
    // Boxes 23 high and 21 apart overlap by 2. The step from 42 to 75 leaves a gap of 10, and the
    // test expects it to open the second paragraph.
    const auto line = [](std::u16string text, double top) {
        return leaf({ std::move(text), ScreenRect(220, top, 600, 23) });
    };
    const auto blocks = AXLeafCleanup::paragraphs(
        { line(u"the captain writes in her journal", 0),
            line(u"every night before the crossing, and reads it over", 21), line(u"breakfast.", 42),
            line(u"The first ferry leaves at six", 75), line(u"when the lamps fade.", 96) },
        0);
    std::vector<std::u16string> texts;
    for (const auto& block : blocks) {
        texts.push_back(block.text);
    }
    EXPECT_EQ(texts,
        (std::vector<std::u16string> {
            u"the captain writes in her journal every night before the crossing, and reads it over breakfast.",
            u"The first ferry leaves at six when the lamps fade." }));
}

// A read that ends with the first paragraph made of lines of their own ends before the leaf that
// paragraphs() also starts the next block with; paragraphs of one leaf each never end it.
TEST(ParagraphsTest, AReadEndsWhereAParagraphOfLinesEnds)
{
    const auto line = [](std::u16string text, double top) {
        return leaf({ std::move(text), ScreenRect(220, top, 600, 23) });
    };
    const auto page = [](std::u16string text, double top) {
        return leaf({ std::move(text), ScreenRect(20, top, 600, 40) });
    };
    Leaf setIn = line(u"A line set in opens a paragraph", 42);
    // Marked as opening a paragraph even though its step from the last line is the ordinary 21.
    setIn.opensParagraph = true;
    struct Case
    {
        const char* name;
        std::vector<Leaf> leaves; // the first is the pointed one
        std::optional<std::size_t> endsBefore;
    };
    const std::vector<Case> cases {
        { "a wider step",
            { line(u"the captain writes", 0), line(u"every night,", 21), line(u"and reads.", 42),
                line(u"The first ferry", 75), line(u"leaves at six.", 96) },
            3 },
        { "the pointed last line, then a paragraph of lines",
            { line(u"and reads.", 42), line(u"The first ferry", 75), line(u"leaves at six.", 96),
                line(u"On stormy days", 129) },
            3 },
        { "a line set in", { line(u"the captain writes", 0), line(u"every night.", 21), setIn }, 2 },
        { "a list item", { line(u"the captain writes", 0), line(u"every night:", 21), line(u"\u2022 soup", 42) }, 2 },
        { "a table", { line(u"the captain writes", 0), line(u"every night:", 21), leaf({ u"", {}, false, true }) }, 2 },
        { "paragraphs of one leaf each", { page(u"One.", 0), page(u"Two.", 60), page(u"Three.", 120) }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The end is built from the pointed leaf, and each following leaf is offered until one
        // opens the next paragraph.
        AXLeafCleanup::ParagraphEnd end(c.leaves.front());
        std::optional<std::size_t> at;
        for (std::size_t i = 1; i < c.leaves.size() && !at; ++i) {
            if (end.opensNext(c.leaves[i])) {
                at = i;
            }
        }
        EXPECT_EQ(at, c.endsBefore);
        // For any break except a table row, paragraphs() over the leaves through the breaking leaf
        // must give one more block than over the leaves before it, so ParagraphEnd and
        // paragraphs() agree.
        if (at && !c.leaves[*at].isTableRow) {
            const std::vector<Leaf> before(c.leaves.begin(), c.leaves.begin() + static_cast<std::ptrdiff_t>(*at));
            const auto through = before.size() + 1;
            const std::vector<Leaf> with(c.leaves.begin(), c.leaves.begin() + static_cast<std::ptrdiff_t>(through));
            EXPECT_EQ(AXLeafCleanup::paragraphs(with, 0).size(), AXLeafCleanup::paragraphs(before, 0).size() + 1);
        }
    }
}

TEST(ParagraphRulesTest, WhenALeafCountsAsCovered)
{
    // Leaf a spans x 10 to 60 with height 20. A next leaf 2 to the right may cover it, but not 3.5
    // to the right or 11 lower. A narrow, table-row or unframed side rules covering out.
    const ScreenRect a(10, 0, 50, 20);
    EXPECT_TRUE(AXLeafCleanup::mayCover(leaf({ u"a", a }), leaf({ u"b", ScreenRect(12, 2, 80, 20) })));
    EXPECT_FALSE(AXLeafCleanup::mayCover(leaf({ u"a", a }), leaf({ u"b", ScreenRect(13.5, 0, 80, 20) })));
    EXPECT_FALSE(AXLeafCleanup::mayCover(leaf({ u"a", a }), leaf({ u"b", ScreenRect(10, 11, 80, 20) })));
    EXPECT_FALSE(AXLeafCleanup::mayCover(leaf({ u"a", ScreenRect(10, 0, 8, 20) }), leaf({ u"b", a })));
    EXPECT_FALSE(AXLeafCleanup::mayCover(leaf({ u"a", a, false, true }), leaf({ u"b", a })));
    EXPECT_FALSE(AXLeafCleanup::mayCover(leaf({ u"a", a }), leaf({ u"b", std::nullopt })));

    // The first leaf is 50 wide from x = 10.
    EXPECT_TRUE(AXLeafCleanup::staysUncovered(a, a, ScreenRect(70, 0, 8, 20)));
    // The third argument is where the next leaf's first character lies. At 56 or 70 a stays, and
    // at 30 it is covered. Without it, only a next leaf taller than 32 keeps a.
    EXPECT_TRUE(AXLeafCleanup::staysUncovered(a, a, ScreenRect(56, 0, 8, 20)));
    EXPECT_FALSE(AXLeafCleanup::staysUncovered(a, a, ScreenRect(30, 0, 8, 20)));
    EXPECT_TRUE(AXLeafCleanup::staysUncovered(a, ScreenRect(12, 0, 80, 32.1), std::nullopt));
    EXPECT_FALSE(AXLeafCleanup::staysUncovered(a, ScreenRect(12, 0, 80, 32), std::nullopt));
}

TEST(ParagraphsTest, BlocksTakeTheirRoleFromHeadingsAndTableRows)
{
    // Unframed leaves, so every block's bounds stay nullopt.
    const std::vector<Leaf> leaves { leaf({ u"Intro", std::nullopt }), leaf({ u"Title", std::nullopt, true }),
        leaf({ u"Body one", std::nullopt }), leaf({ u"Row 1: a.", std::nullopt, false, true }),
        leaf({ u"Row 2: b.", std::nullopt, false, true }), leaf({ u"  and 😀 more ", std::nullopt }),
        leaf({ u" \n", std::nullopt, true }) };
    // Source orders start at 3 and rise by one per block. Blanks are trimmed, so the heading " \n"
    // still gives a block, with empty text.
    const auto blocks = AXLeafCleanup::paragraphs(leaves, 3);
    std::vector<std::tuple<std::u16string, BlockRole, std::int64_t>> seen;
    for (const auto& block : blocks) {
        seen.emplace_back(block.text, block.role, block.sourceOrder);
        EXPECT_EQ(block.bounds, std::nullopt);
    }
    EXPECT_EQ(seen,
        (std::vector<std::tuple<std::u16string, BlockRole, std::int64_t>> { { u"Intro", BlockRole::Body, 3 },
            { u"Title", BlockRole::Heading, 4 }, { u"Body one", BlockRole::Body, 5 },
            { u"Row 1: a.", BlockRole::Table, 6 }, { u"Row 2: b.", BlockRole::Table, 7 },
            { u"and 😀 more", BlockRole::Body, 8 }, { u"", BlockRole::Heading, 9 } }));
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_NE(blocks[0].id, blocks[1].id);
    EXPECT_TRUE(AXLeafCleanup::paragraphs({}, 0).empty());
}

TEST(ParagraphRulesTest, ListItemMarkers)
{
    // The length covers the marker and the blanks after it. A bullet needs a blank after it, and a
    // number or letter counts only when nothing but blanks follows it.
    const std::pair<std::u16string_view, std::size_t> cases[] = {
        { u"\u2022 Monday: guided walks", 2 }, // Firefox: the bullet in the item's text
        { u"\u2022 ", 2 }, // Chromium: the bullet in a leaf of its own
        { u" \u25E6  nested", 4 },
        { u"1.", 2 },
        { u"12) ", 4 },
        { u"b.", 2 },
        { u"\u2022Monday", 0 },
        { u"1. Monday", 0 }, // in running text a number is no marker
        { u"etc.", 0 },
        { u"Hello.", 0 },
        { u"", 0 },
    };
    for (const auto& [text, length] : cases) {
        SCOPED_TRACE(Unicode::toUtf8(text));
        EXPECT_EQ(AXLeafCleanup::listMarkerLength(text), length);
    }
}

class AXLeafCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(h.backend.loadFile(test::fixturePath("ax/article.json")), std::nullopt); }

    void TearDown() override { h.expectNoRequestsOnMainThread(); }

    // Runs work on the extractor's queue, waits for it, expects it to finish without an error and
    // returns its value.
    template <typename Work> auto onQueue(Work work)
    {
        auto outcome = test::awaitTask(h.extractor.run(std::move(work)));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return std::move(*outcome.value);
    }

    test::AXExtractorHarness h;
};

TEST_F(AXLeafCleanupTest, ArticleLeavesBecomeParagraphs)
{
    const auto blocks = onQueue([this] {
        AccessibilityExtractor::Budget budget(h.clock, 1000, 100000, std::numeric_limits<double>::infinity());
        std::vector<Leaf> leaves;
        AXLeafWalk::collect(h.extractor, h.backend.element("article.web"), leaves, budget, { false, true, true });
        return AXLeafCleanup::paragraphs(leaves, 0);
    });
    std::vector<std::pair<std::u16string, BlockRole>> seen;
    for (const auto& block : blocks) {
        seen.emplace_back(block.text, block.role);
    }
    EXPECT_EQ(seen,
        (std::vector<std::pair<std::u16string, BlockRole>> { { u"Reading at the pointer", BlockRole::Heading },
            { u"The quick brown fox jumps over the lazy dog near the river bank.", BlockRole::Body },
            { u"Read the full story here. See docs.", BlockRole::Body },
            { u"A supermarket sells food.", BlockRole::Body } }));
    ASSERT_EQ(blocks.size(), 4u);
    // The body block's bounds come from the leaves' frames. The fourth block's source order is 3
    // because the count starts at 0.
    EXPECT_EQ(blocks[1].bounds, ScreenRect(10, 40, 512, 20));
    EXPECT_EQ(blocks[3].sourceOrder, 3);
}

TEST_F(AXLeafCleanupTest, ALeafDrawnOverIsDroppedUnlessTheTextsStandSideBySide)
{
    // "Old" is 50 wide from x = 10; "New" starts 2 points right of it. Where New's first character
    // lies decides; without character bounds, only a much taller New keeps Old.
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 930, "children": [
        {"id": "side", "role": "AXStaticText", "value": "New", "frame": [12, 0, 80, 20],
         "text": {"grid": {"origin": [70, 0], "charWidth": 8, "lineHeight": 20}}},
        {"id": "over", "role": "AXStaticText", "value": "New", "frame": [12, 0, 80, 20],
         "text": {"grid": {"origin": [30, 0], "charWidth": 8, "lineHeight": 20}}},
        {"id": "plain", "role": "AXStaticText", "value": "New", "frame": [12, 0, 80, 20]},
        {"id": "broken", "role": "AXStaticText", "value": "New", "frame": [12, 0, 80, 20],
         "text": {"grid": {"charWidth": 8, "lineHeight": 20}}, "fail": {"AXBoundsForRange": "cannotComplete"}}]}]})"),
        std::nullopt);
    struct Case
    {
        const char* next;
        double nextHeight;
        bool oldStays;
    };
    const std::vector<Case> cases {
        { "side", 20, true },
        { "over", 20, false },
        { "plain", 20, false },
        { "plain", 32.5, true },
        { "broken", 20, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.next) + " " + std::to_string(c.nextHeight));
        // Each case runs in its own queued task, with c captured by value.
        const auto kept = onQueue([this, c] {
            const std::vector<Leaf> leaves { Leaf { h.backend.element("old"), u"Old", ScreenRect(10, 0, 50, 20) },
                Leaf { h.backend.element(c.next), u"New", ScreenRect(12, 0, 80, c.nextHeight) } };
            return AXLeafCleanup::droppingInvisible(leaves).size();
        });
        EXPECT_EQ(kept, c.oldStays ? 2u : 1u);
    }
}

TEST_F(AXLeafCleanupTest, ParagraphsOfSeveralLinesAreMeasuredByTheirFirstCharacter)
{
    // Three leaves of three 19-point lines each, 16 points apart; the last one's lines are not told.
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 931, "children": [
        {"id": "p1", "role": "AXStaticText", "value": "One.", "frame": [0, 0, 500, 57],
         "text": {"grid": {"charWidth": 8, "lineHeight": 19}}},
        {"id": "p2", "role": "AXStaticText", "value": "Two.", "frame": [0, 73, 500, 57],
         "text": {"grid": {"charWidth": 8, "lineHeight": 19}}},
        {"id": "p3", "role": "AXStaticText", "value": "Three.", "frame": [0, 146, 500, 57],
         "fail": {"AXBoundsForRange": "cannotComplete"}}]}]})"),
        std::nullopt);
    const auto blocks = onQueue([this] {
        std::vector<Leaf> leaves;
        for (const char* id : { "p1", "p2", "p3" }) {
            auto element = h.backend.element(id);
            leaves.push_back(Leaf { element, AX::string(element, "AXValue").value_or(u""), AX::frame(element) });
        }
        return AXLeafCleanup::paragraphs(leaves, 0);
    });
    std::vector<std::u16string> texts;
    for (const auto& block : blocks) {
        texts.push_back(block.text);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string> { u"One.", u"Two.", u"Three." }));
    // Each leaf is asked once, though it takes part in two decisions.
    EXPECT_EQ(h.count("p2 AXBoundsForRange"), 1);
}

} // namespace

namespace {

// The lists of the pages recorded from Firefox (the bullet in each item's text) and Chromium (the
// bullet in a leaf before it): one block per item, without its bullet, though the items' lines
// follow each other closely enough to be one paragraph.
TEST(AXLeafCleanupRecordedTest, ListItemsAreBlocksOfTheirOwnWithoutTheirBullets)
{
    // Each fixture gets a fresh harness, so no state carries over between the two recordings.
    for (const char* fixture : { "firefox-page.json", "chromium-page.json" }) {
        SCOPED_TRACE(fixture);
        test::AXExtractorHarness h;
        h.load(fixture);
        const auto blocks = h.onQueue([&h] {
            AccessibilityExtractor::Budget budget(h.clock, 1000, 100000, std::numeric_limits<double>::infinity());
            std::vector<Leaf> leaves;
            AXLeafWalk::collect(h.extractor, h.backend.element("list1"), leaves, budget, { false, true, true });
            return AXLeafCleanup::paragraphs(leaves, 0);
        });
        std::vector<std::u16string> texts;
        for (const auto& block : blocks) {
            texts.push_back(block.text);
        }
        EXPECT_EQ(texts,
            (std::vector<std::u16string> { u"Monday: guided walks along the cliffs and a visit to the boats.",
                u"Wednesday: a lesson on tying knots for children and adults.",
                u"Friday: music on the pier until late in the evening." }));
    }
}

// A PDF viewer gives a page as one text of lines: the lines' boxes tell where its paragraphs are,
// by the gap above a paragraph or the indent of its first line. A program that answers every range
// with the same box leaves the page whole.
TEST(PageLinesTest, APageOfLinesIsReadAsItsParagraphs)
{
    // The six line origins step 20 apart except 140 to 150, a gap of 10 that opens the second
    // paragraph. The fifth line is indented to x 40, which opens the third.
    const std::string page
        = R"({"applications": [{"pid": 900, "children": [{"role": "AXWindow", "frame": [0, 0, 600, 400],
        "children": [{"id": "page", "role": "AXStaticText", "frame": [10, 100, 400, 140],
        "value": "First one, line one\nline two.\nSecond one\nline two.\nThird one \ud83d\ude00\nline two.",
        "text": {"grid": {"charWidth": 8, "lineHeight": 20,
            "lines": [[10, 100], [10, 120], [10, 150], [10, 170], [40, 190], [10, 210]]}}},
        {"id": "fixed", "role": "AXStaticText", "frame": [10, 300, 400, 60], "value": "One\ntwo.\nThree.",
        "parameterized": {"AXBoundsForRange": {"rect": [10, 300, 8, 20]}}}]}]}]})";
    struct Case
    {
        const char* name;
        const char* id;
        std::int64_t from;
        std::vector<std::u16string> blocks;
    };
    // Offsets are in UTF-16 units. At 11 the read starts after "First one, ". At 61 it starts at
    // the emoji: the lines before it take 20, 10, 11 and 10 units, and "Third one " takes 10 more.
    const std::vector<Case> cases {
        { "a gap and an indent", "page", 0,
            { u"First one, line one line two.", u"Second one line two.", u"Third one 😀 line two." } },
        { "from inside the first line", "page", 11,
            { u"line one line two.", u"Second one line two.", u"Third one 😀 line two." } },
        { "from the last paragraph's emoji", "page", 61, { u"😀 line two." } },
        { "the same box for every line", "fixed", 0, { u"One\ntwo.\nThree." } },
    };
    test::AXExtractorHarness h;
    h.loadJson(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = h.onQueue([&h, &c] {
            const AXElement element = h.backend.element(c.id);
            const Leaf whole { element, AX::string(element, "AXValue").value_or(u""), AX::frame(element) };
            // splitLines cuts the whole leaf into one leaf per line from the offset on, and
            // paragraphs() then joins them back into paragraphs.
            return AXLeafCleanup::paragraphs(AXLeafCleanup::splitLines(whole, c.from), 0);
        });
        std::vector<std::u16string> texts;
        for (const auto& block : blocks) {
            texts.push_back(block.text);
        }
        EXPECT_EQ(texts, c.blocks);
    }
}

} // namespace
