/*
 * Tests the walk's Budget, the pure leaf rules of AXLeafWalk, and the collect and forwardWalk
 * walks over fake accessibility trees. Budget tests drive a ManualClock by hand to check node,
 * unit and deadline allowances and the preset budgets forWalk and forAlignment. The rule tests
 * call repeatsLast, isHairline and excerptLine directly. Fixture tests load JSON pages into the
 * harness backend and run a walk on the extractor's queue. They compare the leaves found, mapped
 * back to fixture ids with idOf, against their texts and frames, the backend's recorded requests
 * and the excerpt lines logged. Generated pages (nested groups, flat lists with per-request
 * delays) check the climb limit and exact budget accounting.
 */
#include "extraction/AXLeafWalk.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace sayloft;
using Budget = AccessibilityExtractor::Budget;
using Leaf = AccessibilityExtractor::Leaf;
using AXLeafWalk::Visit;

namespace {

// An endless deadline, so that only the node and unit allowances can end a budget.
constexpr double kNever = std::numeric_limits<double>::infinity();

TEST(WalkBudgetTest, SpendCountsVisitsUnitsAndTime)
{
    struct Case
    {
        const char* name;
        std::int64_t nodes;
        std::int64_t chars;
        std::vector<std::int64_t> spends;
        std::vector<bool> answers;
    };
    // With 3 nodes, the spend that uses the last node already answers false. With 100 units, 60
    // then 39 leave 1 and both succeed, and the last 1 brings it to 0 and fails. A single spend of
    // 150 fails at once. Once false, every later spend stays false.
    const std::vector<Case> cases {
        { "the last node exhausts", 3, 100, { 0, 0, 0 }, { true, true, false } },
        { "one unit must remain", 10, 100, { 60, 39, 1 }, { true, true, false } },
        { "a leaf that passes the limit", 10, 100, { 150 }, { false } },
        { "sticky once exhausted", 2, 100, { 0, 0, 0 }, { true, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        Budget budget(clock, c.nodes, c.chars, kNever);
        std::vector<bool> answers;
        for (const auto units : c.spends) {
            answers.push_back(budget.spend(units));
        }
        EXPECT_EQ(answers, c.answers);
        // After the loop, isExhausted() is the negation of the last answer, true exactly when that
        // spend failed.
        EXPECT_EQ(budget.isExhausted(), !c.answers.back());
    }
}

TEST(WalkBudgetTest, TheFullAllowanceLastsExactly6000Visits)
{
    ManualClock clock;
    auto budget = Budget::forWalk(clock, false, 0);
    for (int i = 1; i < 6000; ++i) {
        ASSERT_TRUE(budget.spend(0)) << i;
    }
    // The 6000th visit is the one that fails, and nodes() then reports none left: it counts what
    // remains.
    EXPECT_FALSE(budget.spend(0));
    EXPECT_EQ(budget.nodes(), 0);
}

TEST(WalkBudgetTest, DeadlinePassesOnlyAfterItsMomentAndNeverComesBack)
{
    ManualClock clock(10);
    // The quick deadline is the given start, 10, plus 0.12 seconds.
    auto budget = Budget::forWalk(clock, true, 10);
    EXPECT_DOUBLE_EQ(budget.deadline(), 10.12);
    clock.set(10.12);
    EXPECT_TRUE(budget.spend(0)); // at the deadline the walk may still go on
    clock.advance(0.001);
    EXPECT_FALSE(budget.spend(0));
    // Moving the clock back before the deadline does not revive an exhausted budget.
    clock.set(10);
    EXPECT_FALSE(budget.spend(0));
    EXPECT_TRUE(budget.isExhausted());
}

TEST(WalkBudgetTest, AllowancesOfEachBudget)
{
    ManualClock clock;
    const auto quick = Budget::forWalk(clock, true, 2);
    const auto full = Budget::forWalk(clock, false, 2);
    const auto alignment = Budget::forAlignment(clock, 2);
    // Deadlines are counted from the start passed in (2): quick allows 700 nodes, 3000 units and
    // 0.12 s; full 6000, 200000 and 1.5 s; alignment 3000, 400000 and 1.5 s.
    EXPECT_EQ(std::tuple(quick.nodes(), quick.chars(), quick.deadline()), std::tuple(700, 3000, 2.12));
    EXPECT_EQ(std::tuple(full.nodes(), full.chars(), full.deadline()), std::tuple(6000, 200000, 3.5));
    EXPECT_EQ(std::tuple(alignment.nodes(), alignment.chars(), alignment.deadline()), std::tuple(3000, 400000, 3.5));
}

Leaf leafAt(std::u16string text, std::optional<ScreenRect> frame)
{
    // A leaf with a default AXElement and both flags false; only text and frame vary.
    return Leaf { AXElement(), std::move(text), frame, false, false };
}

TEST(LeafRulesTest, RepeatsOnlyTheSameTextOnTheSameLine)
{
    struct Case
    {
        const char* name;
        Leaf last;
        Leaf leaf;
        bool repeats;
    };
    const ScreenRect line(10, 20, 100, 20);
    // A frame shifted by (2, 5) still counts as the same line, while one 20 points lower does not.
    // A different text, or a missing frame on either side, never repeats.
    const std::vector<Case> cases {
        { "same line", leafAt(u"News", line), leafAt(u"News", ScreenRect(12, 25, 100, 20)), true },
        { "next line", leafAt(u"News", line), leafAt(u"News", ScreenRect(10, 40, 100, 20)), false },
        { "other text", leafAt(u"News", line), leafAt(u"News!", line), false },
        { "no frame", leafAt(u"News", line), leafAt(u"News", std::nullopt), false },
        { "last without frame", leafAt(u"News", std::nullopt), leafAt(u"News", line), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXLeafWalk::repeatsLast({ c.last }, c.leaf), c.repeats);
    }
    // An empty list has no last leaf, so nothing repeats it.
    EXPECT_FALSE(AXLeafWalk::repeatsLast({}, leafAt(u"News", line)));
}

TEST(LeafRulesTest, HairlinesAreTwoPointsOrLess)
{
    // Either side at 2 points or less makes a hairline, while 2.5 does not.
    EXPECT_TRUE(AXLeafWalk::isHairline(ScreenRect(0, 0, 100, 2)));
    EXPECT_TRUE(AXLeafWalk::isHairline(ScreenRect(0, 0, 2, 100)));
    EXPECT_FALSE(AXLeafWalk::isHairline(ScreenRect(0, 0, 100, 2.5)));
}

TEST(LeafRulesTest, ExcerptLineCutsTextAtCharactersAndFrameTowardZero)
{
    // 29 letters, then an emoji as the 30th character: it stays whole.
    const std::u16string text = std::u16string(29, u'a') + u"😀 and more";
    // The emoji is two UTF-16 units but stays whole as the 30th character. Frame numbers are cut
    // toward zero: 10.9 → 10, −3.7 → −3, 100.5 → 100, 20.99 → 20.
    EXPECT_EQ(AXLeafWalk::excerptLine(text, ScreenRect(10.9, -3.7, 100.5, 20.99)),
        "leaf \"" + std::string(29, 'a') + "😀\" frame=10,-3 100×20");
    EXPECT_EQ(AXLeafWalk::excerptLine(u"short", std::nullopt), "leaf \"short\" frame=nil");
}

class AXLeafWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "ax/article.json", "ax/duplicates.json", "ax/failures.json", "ax/secure.json" }) {
            ASSERT_EQ(h.backend.loadFile(test::fixturePath(name)), std::nullopt) << name;
        }
    }

    void TearDown() override { h.expectNoRequestsOnMainThread(); }

    // The leaves that collect() finds below an element, gathered on the extractor's queue.
    std::vector<Leaf> collect(std::string_view id, Visit visit, Budget budget)
    {
        // The lambda is mutable because collect spends the copied budget.
        auto outcome
            = test::awaitTask(h.extractor.run([this, element = h.backend.element(id), visit, budget]() mutable {
                  std::vector<Leaf> leaves;
                  AXLeafWalk::collect(h.extractor, element, leaves, budget, visit);
                  return leaves;
              }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value.value_or(std::vector<Leaf> {});
    }
    // By default the visit uses {false, true, false}, and the budget allows 1000 nodes and 100000
    // units with no deadline.
    std::vector<Leaf> collect(std::string_view id, Visit visit = { false, true, false })
    {
        return collect(id, visit, Budget(h.clock, 1000, 100000, kNever));
    }

    std::vector<Leaf> forward(std::string_view from, std::string_view root, Budget budget)
    {
        auto outcome = test::awaitTask(
            h.extractor.run([this, from = h.backend.element(from), root = h.backend.element(root), budget]() mutable {
                std::vector<Leaf> leaves;
                // forwardWalk collects what follows `from` inside `root`.
                AXLeafWalk::forwardWalk(h.extractor, from, root, leaves, budget);
                return leaves;
            }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value.value_or(std::vector<Leaf> {});
    }

    // Maps each leaf's element back to its fixture id, so expectations read as ids.
    std::vector<std::string> ids(const std::vector<Leaf>& leaves)
    {
        std::vector<std::string> out;
        for (const auto& leaf : leaves) {
            out.push_back(h.backend.idOf(leaf.element));
        }
        return out;
    }

    test::AXExtractorHarness h;
};

TEST_F(AXLeafWalkTest, ArticleLeavesComeInDocumentOrderWithHeadingsMarked)
{
    const auto leaves = collect("article.web");
    EXPECT_EQ(ids(leaves),
        (std::vector<std::string> { "article.h1.text", "article.p1.a", "article.p1.link.text", "article.p1.c",
            "article.nav.text", "article.p2.a", "article.p2.link.text", "article.p2.c", "article.p2.link2.text",
            "article.p2.e", "article.p3.a", "article.p3.b" }));
    ASSERT_FALSE(leaves.empty());
    EXPECT_TRUE(leaves[0].isHeading);
    EXPECT_EQ(std::count_if(leaves.begin(), leaves.end(), [](const Leaf& l) { return l.isHeading; }), 1);
    // The leading space is kept: leaves are stored untrimmed.
    EXPECT_EQ(leaves[3].text, u" over the lazy dog near the river bank."); // untrimmed
    EXPECT_EQ(leaves[3].frame, ScreenRect(210, 40, 312, 20));
}

TEST_F(AXLeafWalkTest, EachElementIsAskedOnceForSixAttributesSiblingsBeforeChildren)
{
    collect("article.p1");
    const std::string six = " attributes AXRole,AXSubrole,AXValue,AXChildren,AXPosition,AXSize";
    // Each element costs one request for all six attributes. p1 is asked first, then its children
    // a, link and c, and only then link's own child.
    EXPECT_EQ(h.backend.calls(),
        (std::vector<std::string> { "article.p1" + six, "article.p1.a" + six, "article.p1.link" + six,
            "article.p1.c" + six, "article.p1.link.text" + six }));
}

TEST_F(AXLeafWalkTest, SkippedRolesAreReadOnlyAsTheRoot)
{
    // As the root, the share element's text is read; under the web area, the same element is
    // passed over.
    EXPECT_EQ(ids(collect("article.share")), std::vector<std::string> { "article.share.text" });
    const auto below = ids(collect("article.web"));
    EXPECT_EQ(std::count(below.begin(), below.end(), "article.share.text"), 0);
}

TEST_F(AXLeafWalkTest, PasswordFieldsAreNeverReadFromAnyRootNorAsTableCells)
{
    // The page (its table's cells are walked as roots of their own), each field itself, the table.
    for (const auto* root : { "secure.web", "secure.field", "secure.byRole", "secure.table", "secure.table.r0" }) {
        SCOPED_TRACE(root);
        for (const auto& leaf : collect(root)) {
            EXPECT_EQ(leaf.text.find(u"hunter2"), std::u16string::npos) << h.backend.idOf(leaf.element);
        }
    }
    // The rest of the page is still read.
    const auto page = ids(collect("secure.web"));
    EXPECT_EQ(page.front(), "secure.before");
    EXPECT_EQ(page.back(), "secure.after");
}

TEST_F(AXLeafWalkTest, LandmarksArePassedOverOnlyWhenAsked)
{
    // The third visit flag asks that landmarks be passed over: only the nav text goes, leaving 11
    // of the article's 12 leaves.
    const auto skipping = ids(collect("article.web", Visit { false, true, true }));
    EXPECT_EQ(std::count(skipping.begin(), skipping.end(), "article.nav.text"), 0);
    EXPECT_EQ(skipping.size(), 11u);
}

TEST_F(AXLeafWalkTest, RepeatedHairlineAndBlankLeavesAreDropped)
{
    const auto leaves = collect("dup.web");
    // The same text on the next line, an unframed copy and a thin leaf (by id) are all kept, as is
    // the emoji in the last leaf's text.
    EXPECT_EQ(ids(leaves),
        (std::vector<std::string> { "dup.a", "dup.a.nextLine", "dup.b", "dup.b.unframed", "dup.thin", "dup.c" }));
    EXPECT_EQ(leaves.back().text, u"Weather 😀");
}

TEST_F(AXLeafWalkTest, FailingNodesAddNothingAndTheWalkGoesOn)
{
    const auto leaves = collect("fail.web");
    EXPECT_EQ(ids(leaves), (std::vector<std::string> { "fail.first", "fail.unframed", "fail.last.text" }));
    ASSERT_EQ(leaves.size(), 3u);
    // A leaf whose frame could not be read is kept with no frame.
    EXPECT_EQ(leaves[1].frame, std::nullopt);
}

TEST_F(AXLeafWalkTest, ATreeThatLoopsBackOnItselfEndsWithTheBudget)
{
    // The group lists itself among its own children, so the walk keeps returning to it.
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 710, "children": [
        {"id": "loop", "role": "AXGroup", "attributes": {"AXChildren": [{"element": "loop.text"}, {"element": "loop"}]},
         "children": [{"id": "loop.text", "role": "AXStaticText", "value": "again", "frame": [0, 0, 40, 20]}]}]}]})"),
        std::nullopt);
    // The alignment budget's 3000 nodes end the walk, one request per visit. Every repeat of
    // "again" has the same frame, so repeatsLast folds them into one leaf.
    const auto leaves = collect("loop", { false, true, false }, Budget::forAlignment(h.clock, 0));
    EXPECT_EQ(h.backend.calls().size(), 3000u);
    EXPECT_EQ(leaves.size(), 1u); // the same text on the same line is one leaf
}

TEST_F(AXLeafWalkTest, ExcerptLinesOnlyWhenAllowed)
{
    collect("article.p1");
    // With excerpts off, nothing is logged under "ax"; with them on, each leaf logs one excerpt
    // line.
    EXPECT_TRUE(h.logger.messages("ax").empty());
    h.excerpts = true;
    collect("article.p1");
    EXPECT_EQ(h.logger.messages("ax"),
        (std::vector<std::string> { "leaf \"The quick brown \" frame=10,40 128×20",
            "leaf \"fox jumps\" frame=138,40 72×20", "leaf \" over the lazy dog near the ri\" frame=210,40 312×20" }));
}

TEST_F(AXLeafWalkTest, ForwardWalkReadsWhatFollowsAndPassesOverLandmarks)
{
    const auto leaves = forward("article.p1.link.text", "article.web", Budget(h.clock, 1000, 100000, kNever));
    // Starting after the link text, p1.c follows, then the later paragraphs. The nav text is
    // missing because landmarks are passed over.
    EXPECT_EQ(ids(leaves),
        (std::vector<std::string> { "article.p1.c", "article.p2.a", "article.p2.link.text", "article.p2.c",
            "article.p2.link2.text", "article.p2.e", "article.p3.a", "article.p3.b" }));
    // Starting at the root itself finds nothing after it.
    EXPECT_TRUE(forward("article.web", "article.web", Budget(h.clock, 1000, 100000, kNever)).empty());
}

// A chain of nested groups, each followed by a text of its own: "after <depth>".
std::string nestedPage(int depth)
{
    nlohmann::json node = { { "id", "deep.start" }, { "role", "AXStaticText" }, { "value", "start" } };
    // Built from the inside out: g100 holds "start", and g0 is the outermost group. Climbing from
    // "start" meets "after 100" first, then "after 99", and so on.
    for (int level = depth; level >= 0; --level) {
        nlohmann::json after = { { "role", "AXStaticText" }, { "value", "after " + std::to_string(level) } };
        node = { { "id", "deep.g" + std::to_string(level) }, { "role", "AXGroup" },
            { "children", nlohmann::json::array({ node, after }) } };
    }
    return nlohmann::json { { "applications", { { { "pid", 700 }, { "children", { node } } } } } }.dump();
}

TEST_F(AXLeafWalkTest, ForwardWalkClimbsAtMost80Levels)
{
    ASSERT_EQ(h.backend.loadJson(nestedPage(100)), std::nullopt);
    const auto leaves = forward("deep.start", "deep.g0", Budget(h.clock, 100000, 1000000, kNever));
    // 80 levels climbed give "after 100" down to "after 21", which is 80 texts.
    ASSERT_EQ(leaves.size(), 80u);
    EXPECT_EQ(leaves.front().text, u"after 100");
    EXPECT_EQ(leaves.back().text, u"after 21");

    const auto shallow = forward("deep.g95", "deep.g90", Budget(h.clock, 100000, 1000000, kNever));
    EXPECT_EQ(shallow.size(), 5u); // after 94 ... after 90: the root's later children, then stop
}

// A web area holding `count` static texts of `length` units each; every visit may take `delay` seconds.
std::string flatPage(int pid, int count, int length, double delay)
{
    auto leaves = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        nlohmann::json leaf = { { "role", "AXStaticText" }, { "value", std::string(length - 1, 'x') + "." },
            { "frame", { 10, 20 * i, 8 * length, 18 } } };
        if (delay > 0) {
            leaf["delay"] = { { "attributes", delay } };
        }
        leaves.push_back(leaf);
    }
    nlohmann::json web = { { "id", "flat" + std::to_string(pid) }, { "role", "AXWebArea" }, { "children", leaves } };
    return nlohmann::json { { "applications", { { { "pid", pid }, { "children", { web } } } } } }.dump();
}

TEST_F(AXLeafWalkTest, BudgetsAreHonouredExactly)
{
    struct Case
    {
        const char* name;
        std::int64_t nodes;
        std::int64_t chars;
        double seconds;
        std::size_t requests; // the root's, and the leaves' asked for eight at a time
        std::size_t leaves;
    };
    // 200 leaves of 10 units; each request takes 0.01 s, and so does each batch of eight.
    const std::vector<Case> cases {
        { "nodes: never more asked for than may be visited", 50, 1000000, kNever, 50, 49 },
        { "units: the leaf that passes the limit still counts", 1000, 95, kNever, 17, 10 },
        { "deadline: the first visit past it is the last", 1000, 1000000, 0.105, 89, 81 },
        { "enough of everything", 1000, 1000000, kNever, 201, 200 },
    };
    ASSERT_EQ(h.backend.loadJson(flatPage(800, 200, 10, 0.01)), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is shared by every case, so recorded calls and the clock are reset before each
        // one.
        h.backend.clearCalls();
        h.clock.set(0);
        const auto leaves = collect("flat800", { false, true, false }, Budget(h.clock, c.nodes, c.chars, c.seconds));
        EXPECT_EQ(h.backend.calls().size(), c.requests);
        EXPECT_EQ(leaves.size(), c.leaves);
        EXPECT_LE(h.backend.calls().size(), static_cast<std::size_t>(c.nodes));
        std::int64_t units = 0;
        for (const auto& leaf : leaves) {
            units += static_cast<std::int64_t>(leaf.text.size());
        }
        // The 10 is one leaf's units, the most that the leaf passing the limit can add.
        EXPECT_LT(units, c.chars + 10); // never more than the allowance and the one leaf that passed it
        // The 0.01 is one request's delay and 1e-9 absorbs rounding in the clock sums.
        EXPECT_LE(h.clock.now(), c.seconds + 0.01 + 1e-9); // within one visit of the deadline
    }
}

} // namespace
