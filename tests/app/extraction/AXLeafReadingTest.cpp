/*
 * Tests AXLeafReading::readLeaves through a harness whose fake accessibility backend is loaded
 * from JSON fixtures and from pages built in the tests. Each test picks a hit element, a root and
 * a screen point, and read() runs the reading on the extractor's queue. The test then checks the
 * blocks' texts, anchor precision, confidence, strategy name, the truncated and walkCut flags, any
 * refinement hint and the harness's trace lines. SetUp loads the fixtures before every test, and
 * TearDown checks that no backend request was made on the main thread.
 */
#include "extraction/AXLeafReading.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sayloft;

namespace {

// Lists the blocks' texts in order, so that one expectation can compare a whole reading.
std::vector<std::u16string> textsOf(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> out;
    for (const auto& block : blocks) {
        out.push_back(block.text);
    }
    return out;
}

// A web area of `count` static texts, one a line; the texts are `length` units long, and with
// `table` they stand in the cells of one table instead, one row each.
std::string longPage(int pid, int count, int length, bool table)
{
    auto items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // For a one-digit i the text is exactly `length` units: 5 + 1 + 1 + (length − 8) + 1. Each
        // further digit of i adds one unit, and `length` must be at least 8.
        const std::string text = "Line " + std::to_string(i) + " " + std::string(length - 8, 'x') + ".";
        nlohmann::json leaf = { { "id", "long" + std::to_string(pid) + "." + std::to_string(i) },
            { "role", "AXStaticText" }, { "value", text }, { "frame", { 10, 20 + 40 * i, 600, 20 } } };
        if (table) {
            // The right-hand side is built from the leaf before it is replaced, so the static text
            // keeps its id, now under a cell under a row that has the same frame.
            leaf = { { "role", "AXRow" }, { "frame", { 10, 20 + 40 * i, 600, 20 } },
                { "children", { { { "role", "AXCell" }, { "children", { leaf } } } } } };
        }
        items.push_back(leaf);
    }
    nlohmann::json content = { { "id", "long" + std::to_string(pid) }, { "role", "AXWebArea" }, { "children", items } };
    if (table) {
        // In table mode the rows move under one AXTable. The web area keeps its id, so "long<pid>"
        // still names the root.
        content["children"] = { { { "role", "AXTable" }, { "children", items } } };
    }
    // One application with this pid holds the web area, serialized for loadJson.
    return nlohmann::json { { "applications", { { { "pid", pid }, { "children", { content } } } } } }.dump();
}

class AXLeafReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "ax/article.json", "ax/webtable.json" }) {
            // loadFile yields nullopt on success. The streamed name shows which fixture failed,
            // and ASSERT stops SetUp there.
            ASSERT_EQ(h.backend.loadFile(test::fixturePath(name)), std::nullopt) << name;
        }
    }

    void TearDown() override { h.expectNoRequestsOnMainThread(); }

    // Reads the leaves at `point` on the extractor's queue, as the extraction at the pointer does.
    std::optional<AXCursorResult> read(
        std::string_view hit, std::string_view root, ScreenPoint point, bool quick = false)
    {
        // The elements are looked up by id before the task is queued, and the rest runs on the
        // extractor's queue.
        auto outcome = test::awaitTask(
            h.extractor.run([this, hit = h.backend.element(hit), root = h.backend.element(root), point, quick] {
                // readLeaves is given at most 60 ancestors of the hit.
                const auto chain = h.extractor.ancestors(hit, 60);
                h.extractor.setQuickWalk(quick);
                auto result = AXLeafReading::readLeaves(h.extractor, hit, chain, root, point);
                // Quick walk is switched on only for this one reading and is off again afterwards,
                // so a later read() in the same test starts from a full walk.
                h.extractor.setQuickWalk(false);
                return result;
            }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        // A task that did not finish or failed has already failed the EXPECT above; value_or then
        // flattens the nested optional to nullopt.
        return outcome.value.value_or(std::nullopt);
    }

    test::AXExtractorHarness h;
};

TEST_F(AXLeafReadingTest, PointerInTheMiddleOfASentenceSplitAcrossLeaves)
{
    // Over "lazy", inside the third leaf of the sentence; the web area's markers give the offset.
    const auto result = read("article.p1.c", "article.web", { 292, 50 });
    ASSERT_TRUE(result);
    EXPECT_EQ(textsOf(result->blocks),
        (std::vector<std::u16string> {
            u"lazy dog near the river bank.", u"Read the full story here. See docs.", u"A supermarket sells food." }));
    EXPECT_EQ(result->precision, AnchorPrecision::Word);
    EXPECT_EQ(result->confidence, ConfidenceCategory::High);
    EXPECT_EQ(result->strategy, "leaf-walk");
    EXPECT_FALSE(result->truncated);
    EXPECT_FALSE(result->walkCut);
    EXPECT_FALSE(result->refinement);
    // Alignment went through the web area's character stream, which was 93 characters long.
    EXPECT_TRUE(h.traced("markers: stream 93 chars, aligned=true"));
}

TEST_F(AXLeafReadingTest, TheLeafsOwnPositionQueryComesFirst)
{
    // 123 = 66 + 7·8 + 1: one point past seven 8-point characters counted from 66, which is inside
    // "sells" of "market sells food.".
    const auto result = read("article.p3.b", "article.web", { 66 + 7 * 8 + 1, 125 }); // over "sells"
    ASSERT_TRUE(result);
    EXPECT_EQ(textsOf(result->blocks), std::vector<std::u16string> { u"sells food." });
    EXPECT_EQ(result->precision, AnchorPrecision::Word);
    EXPECT_TRUE(h.traces().empty()); // the markers were not asked
}

TEST_F(AXLeafReadingTest, AnOffsetForAPointerOutsideTheLeafIsIgnored)
{
    // x 300 lies beyond the leaf, so its position answer is dropped. The whole leaf is read at
    // line precision and medium confidence, and a refinement hint is attached.
    const auto result = read("article.p3.b", "article.web", { 300, 125 });
    ASSERT_TRUE(result);
    EXPECT_EQ(textsOf(result->blocks), std::vector<std::u16string> { u"market sells food." });
    EXPECT_EQ(result->precision, AnchorPrecision::Line);
    EXPECT_EQ(result->confidence, ConfidenceCategory::Medium);
    ASSERT_TRUE(result->refinement);
    EXPECT_EQ(result->refinement->leafText, u"market sells food.");
}

TEST_F(AXLeafReadingTest, AlignedLeafWithACoarseStartCarriesARefinementHint)
{
    // Left of the paragraph, in the margin of the web area: the first leaf of the sentence is the nearest.
    const auto result = read("article.web", "article.web", { 5, 56 });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->precision, AnchorPrecision::Line);
    EXPECT_EQ(result->blocks.front().text, u"The quick brown fox jumps over the lazy dog near the river bank.");
    ASSERT_TRUE(result->refinement);
    EXPECT_EQ(result->refinement->leafText, u"The quick brown ");
    EXPECT_EQ(result->refinement->leafFrame, ScreenRect(10, 40, 128, 20));

    // Offset 4 drops "The " from the leaf's 16 units, and the later blocks are kept.
    const auto refined = test::awaitTask(result->refinement->blocksFromLeafOffset(4));
    ASSERT_TRUE(refined.value);
    EXPECT_EQ(textsOf(*refined.value),
        (std::vector<std::u16string> { u"quick brown fox jumps over the lazy dog near the river bank.",
            u"Read the full story here. See docs.", u"A supermarket sells food." }));
    const auto pastTheEnd = test::awaitTask(result->refinement->blocksFromLeafOffset(1000));
    ASSERT_TRUE(pastTheEnd.value);
    // The leaf adds nothing; the rest of its line still makes the first block.
    EXPECT_EQ(textsOf(*pastTheEnd.value).front(), u"fox jumps over the lazy dog near the river bank.");
}

TEST_F(AXLeafReadingTest, AnAlignedLeafUnderAnotherRootRescopesTheWalk)
{
    // The root is the window above the web area, so the walk narrows to the web area that holds
    // the aligned text.
    const auto result = read("article.web", "article.window", { 292, 50 });
    ASSERT_TRUE(result);
    EXPECT_TRUE(h.traced("cursor: re-scoped to AXWebArea around the aligned text"));
    EXPECT_EQ(result->blocks.front().text, u"lazy dog near the river bank.");
}

TEST_F(AXLeafReadingTest, StartPrecisionWithoutAnOffset)
{
    struct Case
    {
        const char* name;
        const char* value;
        double height;
        const char* hit; // "leaf" or "group"
        std::optional<AnchorPrecision> precision;
    };
    // The hit leaf's height decides the precision: 29.9 still gives Line and 30 gives Paragraph. A
    // hit on the group takes its leaf by alignment and gives Line. The last two cases expect no
    // result at all.
    const std::vector<Case> cases {
        { "hit leaf 29.9 tall", "Some text.", 29.9, "leaf", AnchorPrecision::Line },
        { "hit leaf 30 tall", "Some text.", 30, "leaf", AnchorPrecision::Paragraph },
        { "aligned leaf 40 tall", "Some text.", 40, "group", AnchorPrecision::Line },
        { "a hit of blanks is found by alignment", " \t ", 40, "leaf", std::nullopt },
        { "a hit of one line break reads nothing", "\n", 40, "leaf", std::nullopt },
    };
    // Each case loads its page under a new pid (940, 941, …), and its ids follow it ("p940.leaf").
    // The point (20, 15) lies inside the leaf's frame (10, 10, 200, height) for every height here.
    int pid = 940;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = "p" + std::to_string(pid);
        const nlohmann::json leaf = { { "id", id + ".leaf" }, { "role", "AXStaticText" }, { "value", c.value },
            { "frame", { 10, 10, 200, c.height } } };
        const nlohmann::json page = { { "applications",
            { { { "pid", pid++ },
                { "children",
                    { { { "id", id }, { "role", "AXScrollArea" }, { "frame", { 0, 0, 400, 400 } },
                        { "children",
                            { { { "id", id + ".group" }, { "role", "AXGroup" }, { "frame", { 0, 0, 400, 100 } },
                                { "children", { leaf } } } } } } } } } } } };
        ASSERT_EQ(h.backend.loadJson(page.dump()), std::nullopt);
        const auto result = read(id + "." + c.hit, id, { 20, 15 });
        // Turning a missing result into nullopt lets one comparison cover both the cases that
        // expect a precision and those that expect no result.
        EXPECT_EQ(result ? std::optional(result->precision) : std::nullopt, c.precision);
    }
}

TEST_F(AXLeafReadingTest, ATableIsReadFromThePointedRow)
{
    // The point is on row 2. The table strategy reads that row and the one after it as Table
    // blocks, then the text after the table as Body.
    const auto result = read("table.r2.c0.text", "table.web", { 20, 110 });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "table");
    EXPECT_EQ(textsOf(result->blocks),
        (std::vector<std::u16string> { u"Pear. Price: 0.95.", u"Plum. Price: 2.10.", u"Prices change daily." }));
    EXPECT_EQ(result->blocks[0].role, BlockRole::Table);
    EXPECT_EQ(result->blocks[2].role, BlockRole::Body);
    EXPECT_EQ(result->precision, AnchorPrecision::Line);
    EXPECT_EQ(result->confidence, ConfidenceCategory::High);
    EXPECT_FALSE(result->refinement);
    EXPECT_TRUE(h.traced("cursor: table, 2 rows from the pointed row"));
}

TEST_F(AXLeafReadingTest, ATableThatIsTheRootIsReadAsText)
{
    // With the table itself as root, the table strategy is not used: the cells are walked as text
    // and joined into one block.
    const auto result = read("table.r2.c0.text", "table.t", { 20, 110 });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "leaf-walk");
    EXPECT_EQ(result->blocks.front().text, u"Pear 0.95 Plum 2.10");
}

TEST_F(AXLeafReadingTest, AnExhaustedWalkSaysWhichAllowanceRanOut)
{
    // 250 lines of 1000 units: a quick walk stops after 3, a full one after 200.
    ASSERT_EQ(h.backend.loadJson(longPage(950, 250, 1000, false)), std::nullopt);
    // The table page has 500 rows of about 600 units each.
    ASSERT_EQ(h.backend.loadJson(longPage(951, 500, 600, true)), std::nullopt);
    struct Case
    {
        const char* name;
        const char* hit;
        const char* root;
        bool quick;
        bool truncated;
        bool walkCut;
    };
    // A quick walk sets walkCut and a full walk sets truncated. Both table reads report truncated
    // and never walkCut.
    const std::vector<Case> cases {
        { "quick walk", "long950.0", "long950", true, false, true },
        { "full walk", "long950.0", "long950", false, true, false },
        { "quick table read", "long951.0", "long951", true, true, false },
        { "full table read", "long951.0", "long951", false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read(c.hit, c.root, { 20, 25 }, c.quick);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->truncated, c.truncated);
        EXPECT_EQ(result->walkCut, c.walkCut);
    }
    // Reading the same page both ways: the allowance changes only how many blocks come back, not
    // where the reading starts or its precision.
    const auto quick = read("long950.0", "long950", { 20, 25 }, true);
    const auto full = read("long950.0", "long950", { 20, 25 }, false);
    ASSERT_TRUE(quick && full);
    EXPECT_EQ(quick->blocks.size(), 4u);
    EXPECT_EQ(full->blocks.size(), 201u);
    EXPECT_EQ(quick->blocks.front().text, full->blocks.front().text);
    EXPECT_EQ(quick->precision, full->precision);
}

} // namespace
