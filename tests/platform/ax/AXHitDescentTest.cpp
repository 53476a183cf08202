#include "ax/AXHitDescent.h"

#include "Clock.h"
#include "TestEnvironment.h"
#include "ax/FakeAccessibilityBackend.h"

#include <gtest/gtest.h>

#include <string>

using namespace sayloft;
using test::fixturePath;

namespace {

// mousepad with two files open, recorded: its own point query stops at the tab list, whose page
// tabs are framed by their labels; the shown page's scroll area lies below the labels, the hidden
// page reports no frame at all.
class AXHitDescentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(backend.loadFile(fixturePath("ax/mousepad-tabs.json")), std::nullopt); }

    std::string below(const std::string& stop, ScreenPoint point, double deadline = 10)
    {
        const auto found = AXHitDescent::below(backend.element(stop), point, clock, deadline);
        return found ? backend.idOf(*found) : std::string("none");
    }

    ManualClock clock;
    FakeAccessibilityBackend backend { clock };
};

TEST_F(AXHitDescentTest, ThroughPageTabsToTheShownPage)
{
    struct Case
    {
        const char* what;
        ScreenPoint point;
        const char* expected;
    };
    const Case cases[] = {
        { "the text of the shown page", { 300, 250 }, "scrollarea2" },
        { "the label of the second tab", { 600, 140 }, "radiobutton2" },
        { "the tab list beside both labels", { 480, 140 }, "none" },
        { "outside the tab list", { 50, 900 }, "none" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(below("tabgroup1", c.point), c.expected);
    }
}

TEST_F(AXHitDescentTest, StopsAtItsDeadline)
{
    // Reading the first tab's frame takes the rest of the time allowed.
    backend.delay("radiobutton1", "attributes", 0.2);
    EXPECT_EQ(below("tabgroup1", { 300, 250 }, 0.1), "none");
    const std::vector<std::string> asked { "tabgroup1 AXChildren",
        "radiobutton1 attributes AXPosition,AXSize,AXSubrole" };
    EXPECT_EQ(backend.calls(), asked);
}

TEST(AXHitDescentDepthTest, FramelessLevelsAreCrossedUpToTheBound)
{
    // The framed element lies `levels` frameless levels below the element where the search starts.
    for (const int levels : { AXHitDescent::kMaxLevels - 1, AXHitDescent::kMaxLevels }) {
        SCOPED_TRACE(levels);
        std::string node = R"({"id": "deep", "role": "AXTextArea", "frame": [0, 0, 100, 100]})";
        for (int i = 0; i < levels; ++i) {
            node = R"({"role": "AXGroup", "children": [)" + node + "]}";
        }
        ManualClock clock;
        FakeAccessibilityBackend backend(clock);
        ASSERT_EQ(backend.loadJson(R"({"applications": [{"pid": 1, "children": [{"id": "start", "role": "AXGroup",
            "frame": [0, 0, 100, 100], "children": [)"
                      + node + "]}]}]}"),
            std::nullopt);
        const auto found = AXHitDescent::below(backend.element("start"), { 50, 50 }, clock, 10);
        EXPECT_EQ(found.has_value(), levels < AXHitDescent::kMaxLevels);
    }
}

// A paragraph as Chromium lists it (frames from a recorded page): its first text spans both of its
// lines, so a point on the link in the second line lies inside that text's frame too. Chromium may
// name that first text for the point while the pointer's move is still on its way; only the link's
// text has a character there.
TEST(AXHitDescentTextTest, TheTextWithACharacterAtThePointIsTheHit)
{
    ManualClock clock;
    FakeAccessibilityBackend backend(clock);
    ASSERT_EQ(backend.loadJson(R"({"applications": [{"pid": 1, "children": [
        {"id": "paragraph", "role": "AXGroup", "frame": [28, 233, 760, 46], "children": [
            {"id": "first", "role": "AXStaticText", "value": "The harbour opens ... along the ",
                "frame": [28, 234, 739, 42], "parameterized": {"AXRangeForPosition": {"error": "noValue"}}},
            {"id": "link", "role": "AXLink", "frame": [150, 256, 119, 20], "children": [
                {"id": "linkText", "role": "AXStaticText", "value": "old stone quay", "frame": [150, 256, 119, 20],
                    "parameterized": {"AXRangeForPosition": {"range": [5, 1]}}}]},
            {"id": "last", "role": "AXStaticText", "value": " and watch the nets being mended.",
                "frame": [268, 256, 287, 20], "parameterized": {"AXRangeForPosition": {"error": "noValue"}}}]}]}]})"),
        std::nullopt);
    const auto holding = [&](const char* named, ScreenPoint point, double deadline = 10) {
        const auto found = AXHitDescent::textHolding(backend.element(named), point, clock, deadline);
        return found ? backend.idOf(*found) : std::string("none");
    };
    EXPECT_EQ(holding("first", { 191, 266 }), "linkText");
    EXPECT_EQ(holding("linkText", { 191, 266 }), "linkText");
    EXPECT_EQ(holding("last", { 600, 300 }), "none"); // nothing beside it holds the point
    backend.delay("first", "AXRangeForPosition", 1);
    EXPECT_EQ(holding("first", { 191, 266 }, 0.5), "none"); // its own answer took all the time allowed
}

// A writer's window (frames as FocusWriter's Qt 6 window lists them): an empty group covers the
// window before the container of the text, which a later sibling holds two levels down, and a small
// group lies over the window's corner. Qt names the first child that holds the point.
TEST(AXHitDescentBesideTest, TheOtherElementsThatHoldThePointNearestLevelFirstTopmostFirst)
{
    ManualClock clock;
    FakeAccessibilityBackend backend(clock);
    ASSERT_EQ(backend.loadJson(R"({"applications": [{"pid": 1, "children": [
        {"id": "window", "role": "AXWindow", "frame": [0, 0, 400, 300], "children": [
            {"id": "empty", "role": "AXGroup", "frame": [0, 0, 400, 300], "children": [
                {"id": "inner", "role": "AXGroup", "frame": [0, 0, 400, 300]},
                {"id": "status", "role": "AXGroup", "frame": [0, 250, 400, 50]}]},
            {"id": "frameless", "role": "AXGroup"},
            {"id": "editor", "role": "AXGroup", "frame": [0, 0, 400, 300], "children": [
                {"id": "page", "role": "AXGroup", "frame": [50, 20, 300, 200], "children": [
                    {"id": "text", "role": "AXTextArea", "value": "The quay", "frame": [50, 20, 300, 200]}]}]},
            {"id": "corner", "role": "AXGroup", "frame": [0, 0, 100, 100]}]}]}]})"),
        std::nullopt);
    const auto besides = [&](const char* end, const char* top, ScreenPoint point, double deadline = 10) {
        std::vector<std::string> ids;
        for (const auto& e : AXHitDescent::besides(backend.element(end), backend.element(top), point, clock, deadline))
            ids.push_back(backend.idOf(e));
        return ids;
    };
    struct Case
    {
        const char* what;
        const char* end;
        const char* top;
        ScreenPoint point;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "the text's container beside the empty group", "empty", "window", { 200, 150 }, { "editor" } },
        { "the group on top first", "empty", "window", { 50, 50 }, { "corner", "editor" } },
        { "a level up from inside the empty group", "inner", "window", { 200, 150 }, { "editor" } },
        { "a sibling that holds the point first", "inner", "window", { 200, 270 }, { "status", "editor" } },
        { "nothing above the top", "inner", "empty", { 200, 150 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(besides(c.end, c.top, c.point), c.expected);
    }
    // Reading the first sibling's frame takes all the time allowed: no other is asked.
    backend.delay("corner", "attributes", 1);
    EXPECT_EQ(besides("empty", "window", { 50, 50 }, 0.5), std::vector<std::string> { "corner" });
}

// The same window recorded from FocusWriter at a point on "fishing", where its own point query
// stopped at the empty group.
TEST(AXHitDescentBesideTest, TheRecordedWritersTextContainerLiesBesideTheEmptyGroup)
{
    constexpr ScreenPoint kFocusWriterPoint { 335, 119 };
    ManualClock clock;
    FakeAccessibilityBackend backend(clock);
    ASSERT_EQ(backend.loadFile(fixturePath("ax/focuswriter-editor.json")), std::nullopt);
    std::vector<std::string> ids;
    for (const auto& e :
        AXHitDescent::besides(backend.element("group1"), backend.element("window1"), kFocusWriterPoint, clock, 10))
        ids.push_back(backend.idOf(e));
    EXPECT_EQ(ids, std::vector<std::string> { "group5" });
}

} // namespace
