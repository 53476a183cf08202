#include "extraction/AXGoogleDocs.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

std::optional<ScreenRect> editorFrame(AXExtractorHarness& h, std::int32_t pid)
{
    return h.onQueue([&h, pid] { return h.extractor.googleDocsEditorFrame(pid); });
}

std::vector<ScreenRect> pageFrames(AXExtractorHarness& h, std::int32_t pid, ScreenRect visible)
{
    return h.onQueue([&h, pid, visible] { return h.extractor.googleDocsPageFrames(pid, visible); });
}

// A Google Docs web area at (0, 0) of the given height holding one editor element of the given size.
std::string docsPage(int pid, double webAreaHeight, double editorWidth, double editorHeight)
{
    return R"({"applications": [{"pid": )" + std::to_string(pid) + R"(, "focused": "f)" + std::to_string(pid)
        + R"(", "children": [
        {"id": "w)"
        + std::to_string(pid) + R"(", "role": "AXWebArea", "frame": [0, 0, 1000, )" + std::to_string(webAreaHeight)
        + R"(], "children": [
            {"id": "e)"
        + std::to_string(pid) + R"(", "role": "AXGroup", "attributes": {"AXDOMClassList": ["kix-appview-editor"]},
             "frame": [0, 0, )"
        + std::to_string(editorWidth) + ", " + std::to_string(editorHeight) + R"(]},
            {"id": "f)"
        + std::to_string(pid) + R"(", "role": "AXGroup"}]}]}]})";
}

class AXGoogleDocsTest : public ::testing::Test
{
protected:
    void SetUp() override { h.load("reading-google-docs.json"); }
    AXExtractorHarness h;
};

TEST_F(AXGoogleDocsTest, EditorAreaFromTheDomIsCachedForThirtySeconds)
{
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 200, 1400, 800));
    EXPECT_TRUE(h.traced("google docs: editor area 1400×800 at y=200 via DOM (3 nodes)"));
    EXPECT_EQ(h.backend.messagingTimeout("app300"), 0.5);
    EXPECT_TRUE(h.allRequestsOnQueue());

    h.backend.clearCalls();
    h.logger.clear();
    h.clock.advance(29.9);
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 200, 1400, 800));
    EXPECT_TRUE(h.backend.calls().empty());
    EXPECT_TRUE(h.traces().empty());

    h.clock.advance(0.1);
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 200, 1400, 800));
    EXPECT_FALSE(h.backend.calls().empty());
}

TEST_F(AXGoogleDocsTest, CacheIsPerProcess)
{
    h.loadJson(docsPage(320, 900, 800, 600));
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 200, 1400, 800));
    EXPECT_EQ(editorFrame(h, 320), ScreenRect(0, 0, 800, 600));
    ASSERT_TRUE(h.extractor.docsEditorCache().has_value());
    EXPECT_EQ(h.extractor.docsEditorCache()->pid, 320);
}

TEST_F(AXGoogleDocsTest, FallbackCutsTheTopOfTheWebArea)
{
    // No editor element: the web area (0, 80, 1400, 920) less its top 130 pt.
    h.set("appview", "AXDOMIdentifier", AXValue(u"kix-other"));
    h.set("appview", "AXDOMClassList", AXValue(AXValue::List {}));
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 210, 1400, 790));
    EXPECT_TRUE(h.traced("google docs: editor area 1400×790 at y=210 via fallback (11 nodes)"));
}

TEST_F(AXGoogleDocsTest, MatchWithoutAFrameUsesTheFallbackNotALaterMatch)
{
    h.backend.fail("appview", "AXSize", AXError::NoValue);
    h.set("page1", "AXDOMClassList", AXValue(AXValue::List { AXValue(u"kix-appview-editor") }));
    EXPECT_EQ(editorFrame(h, 300), ScreenRect(0, 210, 1400, 790));
    EXPECT_TRUE(h.traced("google docs: editor area 1400×790 at y=210 via fallback (3 nodes)"));
}

TEST(AXGoogleDocsSizeTest, EditorAreaMustBeUsable)
{
    struct Case
    {
        const char* name;
        double webAreaHeight;
        double editorWidth;
        double editorHeight;
        bool usable;
        const char* trace;
    };
    const Case cases[] = {
        { "200 by 200", 900, 200, 200, true, "google docs: editor area 200×200 at y=0 via DOM (2 nodes)" },
        { "199 by 800", 900, 199, 800, false,
            "google docs: editor area not usable (199×800 via DOM); using whole window" },
        { "no size, web area 300 high", 300, 0, 0, false,
            "google docs: editor area not usable (1000×170 via fallback); using whole window" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AXExtractorHarness h;
        h.loadJson(docsPage(330, c.webAreaHeight, c.editorWidth, c.editorHeight));
        EXPECT_EQ(editorFrame(h, 330).has_value(), c.usable);
        EXPECT_TRUE(h.traced(c.trace));
        EXPECT_EQ(h.extractor.docsEditorCache().has_value(), c.usable);
    }
}

TEST_F(AXGoogleDocsTest, NoFocusOrNoWebAreaGivesNothingAndNoTrace)
{
    h.loadJson(R"({"applications": [{"pid": 340, "focused": "native", "children": [
        {"id": "native", "role": "AXTextArea", "frame": [0, 0, 500, 500]}]}]})");
    EXPECT_FALSE(editorFrame(h, 340).has_value());
    EXPECT_TRUE(pageFrames(h, 340, ScreenRect(0, 0, 500, 500)).empty());
    h.backend.fail("app300", "AXFocusedUIElement", AXError::NoValue);
    EXPECT_FALSE(editorFrame(h, 300).has_value());
    EXPECT_TRUE(h.traces().empty());
}

TEST_F(AXGoogleDocsTest, OutermostWebAreaIsTheRoot)
{
    // The focus sits in a web area nested in the document's own: the search still starts outside.
    h.loadJson(R"({"applications": [{"pid": 350, "focused": "innerFocus", "children": [
        {"id": "outerArea", "role": "AXWebArea", "frame": [0, 0, 1000, 1000], "children": [
            {"id": "outerEditor", "role": "AXGroup", "frame": [0, 100, 1000, 900],
             "attributes": {"AXDOMIdentifier": "kix-appview"}},
            {"id": "innerArea", "role": "AXWebArea", "frame": [0, 0, 400, 400], "children": [
                {"id": "innerFocus", "role": "AXGroup", "frame": [0, 0, 10, 10]}]}]}]}]})");
    EXPECT_EQ(editorFrame(h, 350), ScreenRect(0, 100, 1000, 900));
}

TEST_F(AXGoogleDocsTest, VisiblePages)
{
    // page1 is visible; its nested page is not searched; page2 lies below the visible area; the
    // 99 pt page is too small and the page inside it is never reached.
    const auto pages = pageFrames(h, 300, ScreenRect(0, 200, 1400, 800));
    EXPECT_EQ(pages, (std::vector<ScreenRect> { ScreenRect(300, 220, 800, 1000) }));
    EXPECT_TRUE(h.traced("google docs: 1 visible page(s) found (9 nodes)"));
    EXPECT_TRUE(h.allRequestsOnQueue());
    EXPECT_EQ(h.count("nestedPage attributes AXDOMClassList,AXChildren,AXPosition,AXSize"), 0);
    EXPECT_EQ(h.count("pageInThinPage attributes AXDOMClassList,AXChildren,AXPosition,AXSize"), 0);

    EXPECT_EQ(pageFrames(h, 300, ScreenRect(0, 1100, 1400, 800)).size(), 2U);
}

} // namespace
} // namespace sayloft
