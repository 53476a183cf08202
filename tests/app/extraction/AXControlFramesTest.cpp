#include "extraction/AXControlFrames.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

std::vector<ScreenRect> controlFrames(AXExtractorHarness& h, std::int32_t pid, ScreenRect window)
{
    return h.onQueue([&h, pid, window] { return h.extractor.uiControlFrames(pid, window); });
}

std::optional<std::string> webHost(AXExtractorHarness& h, std::int32_t pid, ScreenPoint point)
{
    return h.onQueue([&h, pid, point] { return h.extractor.webHost(pid, point); });
}

TEST(AXControlFramesTest, ControlsOfTheWindowBreadthFirst)
{
    AXExtractorHarness h;
    h.load("reading-text-editor.json");
    // The toolbar's button is not visited separately; the text area without a frame is not reported.
    const auto frames = controlFrames(h, 100, ScreenRect(0, 0, 1000, 800));
    EXPECT_EQ(frames,
        (std::vector<ScreenRect> {
            ScreenRect(0, 0, 1000, 40), ScreenRect(600, 100, 200, 20), ScreenRect(100, 100, 400, 200) }));
    EXPECT_EQ(h.count("boldButton attributes AXRole,AXChildren,AXPosition,AXSize"), 0);
    EXPECT_EQ(h.backend.messagingTimeout("app100"), 0.5);
    EXPECT_TRUE(h.allRequestsOnQueue());
    EXPECT_TRUE(h.traces().empty());
}

TEST(AXControlFramesTest, WindowAtTheGivenCornerIsWalked)
{
    struct Case
    {
        const char* name;
        ScreenRect window;
        const char* walked;
    };
    const Case cases[] = {
        { "second window 5 pt away", ScreenRect(805, 5, 100, 100), "second" },
        { "second window 6 pt away in x", ScreenRect(806, 0, 100, 100), "first" },
        { "no window nearby", ScreenRect(300, 300, 100, 100), "first" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AXExtractorHarness h;
        h.loadJson(R"({"applications": [{"pid": 500, "children": [
            {"id": "first", "role": "AXWindow", "frame": [0, 0, 500, 500], "children": [
                {"id": "firstButton", "role": "AXButton", "frame": [10, 10, 20, 20]}]},
            {"id": "second", "role": "AXWindow", "frame": [800, 0, 500, 500], "children": [
                {"id": "secondButton", "role": "AXButton", "frame": [810, 10, 20, 20]}]}]}]})");
        const auto frames = controlFrames(h, 500, c.window);
        const auto expected
            = std::string(c.walked) == "second" ? ScreenRect(810, 10, 20, 20) : ScreenRect(10, 10, 20, 20);
        EXPECT_EQ(frames, (std::vector<ScreenRect> { expected }));
    }
}

TEST(AXControlFramesTest, LargeControlsAndControlsWithoutFramesAreLeftOut)
{
    AXExtractorHarness h;
    // In a 100 x 100 window: a 39% toolbar is kept; a 40% text area is not, and its children are
    // never visited; a button without a size is not reported.
    h.loadJson(R"({"applications": [{"pid": 510, "children": [
        {"id": "win", "role": "AXWindow", "frame": [0, 0, 100, 100], "children": [
            {"id": "bar", "role": "AXToolbar", "frame": [0, 0, 100, 39]},
            {"id": "area", "role": "AXTextArea", "frame": [0, 40, 100, 40], "children": [
                {"id": "areaButton", "role": "AXButton", "frame": [0, 40, 10, 10]}]},
            {"id": "sizeless", "role": "AXButton", "attributes": {"AXPosition": {"point": [0, 90]}}}]}]}]})");
    EXPECT_EQ(
        controlFrames(h, 510, ScreenRect(0, 0, 100, 100)), (std::vector<ScreenRect> { ScreenRect(0, 0, 100, 39) }));
    EXPECT_EQ(h.count("areaButton attributes AXRole,AXChildren,AXPosition,AXSize"), 0);
}

TEST(AXControlFramesTest, WalkStopsAtItsTimeLimit)
{
    AXExtractorHarness h;
    h.load("reading-text-editor.json");
    // Each of the first two elements takes 0.2 s to answer: the third is never asked.
    h.backend.delay("editorWindow", "attributes", 0.2);
    h.backend.delay("editorToolbar", "attributes", 0.2);
    const auto frames = controlFrames(h, 100, ScreenRect(0, 0, 1000, 800));
    EXPECT_EQ(frames, (std::vector<ScreenRect> { ScreenRect(0, 0, 1000, 40) }));
    EXPECT_EQ(h.count("editorScroll attributes AXRole,AXChildren,AXPosition,AXSize"), 0);
}

TEST(AXControlFramesTest, WalkStopsAtItsElementLimit)
{
    // A window with 4100 static texts and a button at the end, beyond the 4000 elements taken.
    std::string children;
    for (int i = 0; i < 4100; ++i) {
        children += R"({"role": "AXStaticText", "frame": [0, 0, 5, 5]},)";
    }
    AXExtractorHarness h;
    h.loadJson(R"({"applications": [{"pid": 520, "children": [
        {"id": "bigWindow", "role": "AXWindow", "frame": [0, 0, 500, 500], "children": [
            {"role": "AXButton", "frame": [1, 1, 5, 5]}, )"
        + children + R"({"role": "AXButton", "frame": [2, 2, 5, 5]}]}]}]})");
    EXPECT_EQ(controlFrames(h, 520, ScreenRect(0, 0, 500, 500)), (std::vector<ScreenRect> { ScreenRect(1, 1, 5, 5) }));
}

TEST(AXControlFramesTest, ApplicationWithoutWindows)
{
    AXExtractorHarness h;
    h.loadJson(R"({"applications": [{"pid": 530}]})");
    EXPECT_TRUE(controlFrames(h, 530, ScreenRect(0, 0, 100, 100)).empty());
    EXPECT_TRUE(controlFrames(h, 531, ScreenRect(0, 0, 100, 100)).empty()); // no such process
}

TEST(AXControlFramesTest, HostOfThePageUnderAPoint)
{
    struct Case
    {
        const char* name;
        ScreenPoint point;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        { "text of the page", { 100, 150 }, "example.org" },
        { "text field inside the page", { 100, 210 }, "example.org" },
        { "inner frame without an address", { 100, 275 }, "example.org" },
        { "native button", { 10, 20 }, std::nullopt },
        { "nothing there", { 5000, 5000 }, std::nullopt },
    };
    AXExtractorHarness h;
    h.load("reading-browser.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webHost(h, 200, c.point), c.host);
    }
    EXPECT_EQ(h.backend.messagingTimeout("app200"), 0); // the host lookup sets no time-out

    // The innermost web area with an address wins; one whose address has no host is passed over.
    h.set("embeddedArea", "AXURL", AXValue(AXUrl { "https://frames.example.net/embed" }));
    EXPECT_EQ(webHost(h, 200, { 100, 275 }), "frames.example.net");
    h.set("embeddedArea", "AXURL", AXValue(AXUrl { "about:blank" }));
    EXPECT_EQ(webHost(h, 200, { 100, 275 }), "example.org");
}

} // namespace
} // namespace sayloft
