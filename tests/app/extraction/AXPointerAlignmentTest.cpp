/*
 * Checks the pointer-alignment helpers, from pure calculations up to calls made through the
 * extractor. The first three suites call static helpers on hand-built frames and strings. They
 * score a leaf's frame against a point, pick the best leaf, and line up a text stream with a
 * leaf's text. The fixture suite loads accessibility trees into a harness backend and runs each
 * query as a task on the extractor. It reads offsets from position ranges and from text markers,
 * and checks every failure of the marker path through the lines logged on the "ax" channel.
 */
#include "extraction/AXPointerAlignment.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>

using namespace sayloft;
using Leaf = AccessibilityExtractor::Leaf;

namespace {

// Leaves with distinct (placeholder) elements, so that the second pass can tell them apart.
std::vector<Leaf> leavesAt(const std::vector<std::optional<ScreenRect>>& frames)
{
    std::vector<Leaf> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Leaf i gets the second argument i + 1 and the text "line a", "line b" and so on, while
        // both flags stay false for every leaf.
        out.push_back(
            Leaf { AXElement(nullptr, i + 1), u"line " + std::u16string(1, u'a' + i), frames[i], false, false });
    }
    return out;
}

TEST(LeafScoreTest, ReachGrowsWithTheLineHeightWithinItsBounds)
{
    struct Case
    {
        const char* name;
        ScreenRect frame;
        ScreenPoint point;
        std::optional<double> score;
    };
    // The cases show vertical distance counted four times and horizontal distance once: 6 points
    // above scores 24, 21 points below scores 84, and 168 points to the left scores 168. Reach
    // grows with the line's height. A 5-tall line reaches 6 points above and 60 aside, and a
    // 40-tall line reaches 21 below and 168 aside. Half a point or one point further gives no
    // score.
    const std::vector<Case> cases {
        { "inside", ScreenRect(100, 100, 50, 20), { 120, 110 }, 0.0 },
        { "5 tall: 6 points above", ScreenRect(100, 100, 50, 5), { 120, 94 }, 24.0 },
        { "5 tall: 6.5 points above", ScreenRect(100, 100, 50, 5), { 120, 93.5 }, std::nullopt },
        { "5 tall: 60 points aside", ScreenRect(100, 100, 50, 5), { 210, 102 }, 60.0 },
        { "5 tall: 61 points aside", ScreenRect(100, 100, 50, 5), { 211, 102 }, std::nullopt },
        { "40 tall: 21 points below", ScreenRect(100, 100, 50, 40), { 120, 161 }, 84.0 },
        { "40 tall: 22 points below", ScreenRect(100, 100, 50, 40), { 120, 162 }, std::nullopt },
        { "40 tall: 168 points left", ScreenRect(200, 100, 50, 40), { 32, 120 }, 168.0 },
        { "40 tall: 169 points left", ScreenRect(200, 100, 50, 40), { 31, 120 }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An out-of-reach score is an empty optional, so it must compare equal to std::nullopt.
        EXPECT_EQ(AXPointerAlignment::score(c.frame, c.point), c.score);
    }
}

TEST(BestAlignedTest, PicksTheNearestLeafAndTheEarlierOfEqualOnes)
{
    struct Case
    {
        const char* name;
        std::vector<std::optional<ScreenRect>> frames;
        ScreenPoint point;
        std::optional<std::size_t> chosen;
    };
    // In the tie case, y 30 is 10 below the first frame and 10 above the second, so index 0 wins.
    // At (0, 23) the point is 22 left of and 3 below the first line, and 10 left of and 5 above
    // the second, so the second scores nearer. The first line is still chosen while its left edge
    // lies at most 12 points right of the second's (22 − 10), but not at 13. In the last case the
    // point is inside both lines' x span, and the nearer second line is kept.
    const std::vector<Case> cases {
        { "the leaf under the pointer", { ScreenRect(0, 0, 100, 20), ScreenRect(0, 20, 100, 20) }, { 50, 25 }, 1 },
        { "equal scores: the earlier", { ScreenRect(0, 0, 100, 20), ScreenRect(0, 40, 100, 20) }, { 50, 30 }, 0 },
        { "unframed leaves are passed over", { std::nullopt, ScreenRect(0, 40, 100, 20) }, { 50, 45 }, 1 },
        { "nothing within reach", { ScreenRect(0, 0, 100, 20) }, { 50, 200 }, std::nullopt },
        // Left of a paragraph between two lines, nearer the second: the first line wins when it
        // begins at most 12 points right of the second.
        { "left of the paragraph: earlier line at +12", { ScreenRect(22, 0, 300, 20), ScreenRect(10, 28, 300, 20) },
            { 0, 23 }, 0 },
        { "left of the paragraph: earlier line at +13", { ScreenRect(23, 0, 300, 20), ScreenRect(10, 28, 300, 20) },
            { 0, 23 }, 1 },
        { "inside the line: no second pass", { ScreenRect(10, 0, 300, 20), ScreenRect(10, 28, 300, 20) }, { 20, 27 },
            1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXPointerAlignment::bestAlignedIndex(leavesAt(c.frames), c.point), c.chosen);
    }
}

TEST(AlignStreamTest, LinesTheStreamUpWithTheLeafIgnoringBlanks)
{
    struct Case
    {
        const char* name;
        std::u16string stream;
        std::u16string leaf;
        std::optional<std::int64_t> offset;
    };
    // The offset counts UTF-16 units of the leaf up to where the stream begins, with blanks aside:
    // " over the " is 10 units, and in the emoji case the emoji's two units plus " x " give 5. A
    // match needs three non-blank characters whole and a single place in the leaf. Where the
    // stream runs past the leaf's end, an overlap of ten characters is accepted and five is not.
    const std::vector<Case> cases {
        { "the pointed word", u"lazy dog near the river bank.\n\nRead the full story",
            u" over the lazy dog near the river bank.", 10 },
        { "blanks fall differently", u"lazy\ndog  near", u"the la zy dog near", 4 },
        { "one letter and a blank before the match", u"b c d e f g h", u"a bcdefgh", 2 },
        { "only two non-blank characters", u" a b ", u"a b a b", std::nullopt },
        { "three characters must be whole", u"xyz", u"wxyz", 1 },
        { "three characters cut at the leaf end", u"xyz", u"wxy", std::nullopt },
        { "the needle twice in the leaf", u"abcdef", u"abcdef abcdef", std::nullopt },
        { "overlap of ten at the leaf end", u"klmnopqrst and much more after the leaf", u"abcdefghijklmnopqrst", 10 },
        { "overlap of five is too little", u"pqrst and much more after the leaf", u"abcdefghijklmnopqrst",
            std::nullopt },
        { "emoji count as one character, two units", u"😀 fine day", u"😀 x 😀 fine day", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXPointerAlignment::alignStream(c.stream, c.leaf), c.offset);
    }
}

class PointerOffsetTest : public ::testing::Test
{
protected:
    // Every test here starts from the article fixture, and the load must report no error.
    void SetUp() override { ASSERT_EQ(h.backend.loadFile(test::fixturePath("ax/article.json")), std::nullopt); }

    // After each test, no accessibility request may have been made on the main thread, since each
    // query below runs as a task on the extractor.
    void TearDown() override { h.expectNoRequestsOnMainThread(); }

    std::optional<std::int64_t> markers(std::u16string leafText, std::string_view leafId, ScreenPoint point)
    {
        // The element is looked up before the task starts, and it is captured by value with the
        // text and point. textMarkerOffset receives the leaf's ancestor chain, taken up to 60
        // levels, rather than the leaf itself.
        auto outcome = test::awaitTask(h.extractor.run([this, leafText, leaf = h.backend.element(leafId), point] {
            const auto chain = h.extractor.ancestors(leaf, 60);
            return AXPointerAlignment::textMarkerOffset(h.extractor, leafText, chain, point);
        }));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        // The task's value wraps an optional offset, so value_or flattens both levels: a missing
        // task value and a missing offset both give std::nullopt.
        return outcome.value.value_or(std::nullopt);
    }

    std::optional<std::int64_t> position(std::string_view id, ScreenPoint point)
    {
        auto outcome = test::awaitTask(h.extractor.run(
            [element = h.backend.element(id), point] { return AXPointerAlignment::rangeForPosition(element, point); }));
        // Unlike markers(), nothing here checks that the task finished, so a failed task also
        // reads as std::nullopt.
        return outcome.value.value_or(std::nullopt);
    }

    test::AXExtractorHarness h;
};

TEST_F(PointerOffsetTest, RangeForPositionGivesTheLocationWhenOffered)
{
    // Reading the sum as a left edge of 66 plus seven characters of 8 points, x lands 1 point into
    // the character at index 7.
    EXPECT_EQ(position("article.p3.b", { 66 + 7 * 8 + 1, 125 }), 7); // "market sells": the 's' of "sells"
    EXPECT_EQ(position("article.p1.c", { 300, 50 }), std::nullopt); // not offered
}

TEST_F(PointerOffsetTest, RangeForPositionAnsweringNotFoundGivesNothing)
{
    // The backend answers the position query with a notFound range, which must come out as no
    // offset rather than as a location.
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 910, "children": [{"id": "nf", "role": "AXStaticText",
        "parameterized": {"AXRangeForPosition": {"range": ["notFound", 0]}}}]}]})"),
        std::nullopt);
    EXPECT_EQ(position("nf", { 1, 1 }), std::nullopt);
}

TEST_F(PointerOffsetTest, TextMarkersFromThePointerLineUpWithTheLeaf)
{
    // With excerpts on, the stream and leaf texts are logged as well, as the second expected line
    // shows.
    h.excerpts = true;
    // Over the 'l' of "lazy": column 35 of the web area's second line.
    EXPECT_EQ(markers(u" over the lazy dog near the river bank.", "article.p1.c", { 10 + 35 * 8 + 2, 50 }), 10);
    EXPECT_EQ(h.logger.messages("ax"),
        (std::vector<std::string> { "markers: stream 93 chars, aligned=true",
            "markers excerpt: stream=\"lazy dog near the river bank.\n\nRead the \" leaf=\" over the lazy dog near the "
            "river bank.\"" }));
}

TEST_F(PointerOffsetTest, EachWayOfFailingIsTraced)
{
    // %EXTRA adds attributes to the web area for each case, and %ID names both the web area and
    // its leaf.
    const std::string webArea = R"({"id": "%ID", "role": "AXWebArea", "frame": [0, 0, 400, 100],
        "text": {"content": "Alpha beta gamma", "grid": {"charWidth": 8, "lineHeight": 20}, "markers": true}%EXTRA,
        "children": [{"id": "%ID.leaf", "role": "AXStaticText", "value": "Alpha beta gamma"}]})";
    struct Case
    {
        const char* name;
        std::string extra;
        std::string line;
    };
    // Each case removes or fails one step of the marker path, and the expected log line names that
    // step. The last case lets every step succeed, so only the alignment fails. The ordered-range
    // case shows that the unordered range attribute is the one required.
    const std::vector<Case> cases {
        { "range attributes missing",
            R"(, "parameterizedNames": ["AXTextMarkerForPosition", "AXStringForTextMarkerRange"])",
            "markers: not advertised (position=true string=true range=none)" },
        { "nothing offered", R"(, "parameterizedNames": [])",
            "markers: not advertised (position=false string=false range=none)" },
        { "only the ordered range",
            R"(, "parameterizedNames": ["AXTextMarkerForPosition", "AXTextMarkerRangeForTextMarkers"])",
            "markers: not advertised (position=true string=false range=AXTextMarkerRangeForTextMarkers)" },
        { "no marker", R"(, "fail": {"AXTextMarkerForPosition": "noValue"})", "markers: no marker at point" },
        { "no end marker", R"(, "fail": {"AXEndTextMarker": "failure"})", "markers: no AXEndTextMarker" },
        { "no range", R"(, "fail": {"AXTextMarkerRangeForUnorderedTextMarkers": "illegalArgument"})",
            "markers: range creation failed" },
        { "no string", R"(, "fail": {"AXStringForTextMarkerRange": "noValue"})", "markers: no string for range" },
        { "not aligned", "", "markers: stream 10 chars, aligned=false" },
    };
    // Each case loads a new application under its own pid and ids, so it never reaches the tree of
    // an earlier case.
    int pid = 920;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = "w" + std::to_string(pid);
        auto node = webArea;
        for (const auto& [from, to] : { std::pair<std::string, std::string> { "%EXTRA", c.extra }, { "%ID", id } }) {
            // Every occurrence of the placeholder is replaced, and the search starts again from
            // the beginning after each replacement.
            for (auto at = node.find(from); at != std::string::npos; at = node.find(from)) {
                node.replace(at, from.size(), to);
            }
        }
        ASSERT_EQ(h.backend.loadJson(
                      R"({"applications": [{"pid": )" + std::to_string(pid++) + R"(, "children": [)" + node + "]}]}"),
            std::nullopt);
        // Clearing the log leaves only this case's line for the check below.
        h.logger.clear();
        // The stream from the pointer is "beta gamma", which the leaf text given here does not hold.
        EXPECT_EQ(markers(u"something else entirely", id + ".leaf", { 6 * 8 + 1, 5 }), std::nullopt);
        EXPECT_EQ(h.logger.messages("ax"), std::vector<std::string> { c.line });
    }
}

TEST_F(PointerOffsetTest, WithoutAWebAreaNothingIsTraced)
{
    ASSERT_EQ(h.backend.loadJson(R"({"applications": [{"pid": 911, "children": [{"id": "plain", "role": "AXGroup",
        "children": [{"id": "plain.leaf", "role": "AXStaticText", "value": "Hello there"}]}]}]})"),
        std::nullopt);
    // Without an AXWebArea among the ancestors, no offset comes back, and unlike every failure
    // above, nothing is logged.
    EXPECT_EQ(markers(u"Hello there", "plain.leaf", { 1, 1 }), std::nullopt);
    EXPECT_TRUE(h.logger.messages("ax").empty());
}

} // namespace
