#include "extraction/AXTextView.h"

#include "AXExtractorHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

std::vector<std::u16string> texts(const AXCursorResult& result)
{
    std::vector<std::u16string> out;
    for (const auto& block : result.blocks) {
        out.push_back(block.text);
    }
    return out;
}

TEST(AXTextViewTerminalTest, APagersFillerRowsAndPromptAreNoTextOfTheFile)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        std::u16string kept;
    };
    const Case cases[] = {
        { "less at the end of a short file", u"Last line.\n~\n~\n~\n(END)\n", u"Last line." },
        { "its first screen names the file", u"Last line.\n\n~\n/tmp/notes.txt (END)  ", u"Last line." },
        { "a file that fills the screen", u"One.\nTwo 😀.\n:", u"One.\nTwo 😀." },
        { "no filler before the prompt", u"Tides.\n(END)", u"Tides." },
        { "a shell: nothing of a pager", u"$ ls\nnotes.txt\n~\n$ ", u"$ ls\nnotes.txt\n~\n$ " },
        { "a file's own tilde line without a prompt", u"Home is ~\n~\n", u"Home is ~\n~\n" },
        { "nothing but the prompt", u"~\n~\n(END)", u"" },
        { "empty", u"", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AXTextView::terminalTextEnd(c.text), std::int64_t(c.kept.size()));
    }
}

class AXTextViewTest : public ::testing::Test
{
protected:
    void SetUp() override { h.load("reading-text-editor.json"); }

    std::optional<AXCursorResult> readAt(const std::string& id, ScreenPoint point)
    {
        const auto element = h.backend.element(id);
        return h.onQueue([this, element, point] { return h.extractor.readTextView(element, point); });
    }

    AXExtractorHarness h;
};

TEST_F(AXTextViewTest, PointerInAWordReadsFromThatWord)
{
    // "Hello world. ..." on a 10 x 20 pt grid from (100, 100): x = 185 lies on the "r" of "world".
    const auto result = readAt("editor", { 185, 110 });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(texts(*result), (std::vector<std::u16string> { u"world. This is a test.", u"Second paragraph 😀 here." }));
    EXPECT_EQ(result->precision, AnchorPrecision::Word);
    EXPECT_EQ(result->confidence, ConfidenceCategory::High);
    EXPECT_EQ(result->strategy, "text-view");
    EXPECT_FALSE(result->truncated);
    EXPECT_FALSE(result->walkCut);
    EXPECT_FALSE(result->refinement.has_value());
    for (std::size_t i = 0; i < result->blocks.size(); ++i) {
        EXPECT_EQ(result->blocks[i].sourceOrder, static_cast<std::int64_t>(i));
        EXPECT_EQ(result->blocks[i].role, BlockRole::Body);
        EXPECT_FALSE(result->blocks[i].bounds.has_value());
    }
    EXPECT_NE(result->blocks[0].id, result->blocks[1].id);
    EXPECT_EQ(h.traces(),
        (std::vector<std::string> { "text-view: candidate AXTextArea", "text-view: ok, 2 blocks, precision word" }));
    EXPECT_TRUE(h.allRequestsOnQueue());
}

TEST_F(AXTextViewTest, PointerAfterAnEmojiStartsAtTheNextWord)
{
    // Column 19 of the third line: the emoji takes one column and two UTF-16 units.
    const auto result = readAt("editor", { 295, 150 });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(texts(*result), (std::vector<std::u16string> { u"here." }));
    EXPECT_EQ(result->precision, AnchorPrecision::Word);
}

TEST_F(AXTextViewTest, PointerBesideOrAroundTheView)
{
    struct Case
    {
        const char* name;
        ScreenPoint pointer;
        bool reads;
    };
    // The view's frame is (100, 100, 400, 200); y = 150 is on the third line.
    const Case cases[] = {
        { "30 pt to the left", { 70, 150 }, true },
        { "79.9 pt to the left", { 20.1, 150 }, true },
        { "80 pt to the left", { 20, 150 }, false },
        { "1 pt above", { 150, 99 }, false },
        { "1 pt below", { 150, 301 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.logger.clear();
        const auto result = readAt("editor", c.pointer);
        ASSERT_EQ(result.has_value(), c.reads);
        if (c.reads) {
            // Probed 2 pt inside the left edge: the line is known, not the character.
            EXPECT_EQ(texts(*result), (std::vector<std::u16string> { u"Second paragraph 😀 here." }));
            EXPECT_EQ(result->precision, AnchorPrecision::Line);
            EXPECT_EQ(result->confidence, ConfidenceCategory::Medium);
        } else {
            EXPECT_TRUE(h.traced("text-view: pointer outside view frame"));
        }
    }
}

TEST_F(AXTextViewTest, PointerPastTheEndIsRefusedByTheCharacterBounds)
{
    // Inside the frame, far below the last line: the last character lies 90 pt above the pointer.
    EXPECT_FALSE(readAt("editor", { 150, 250 }).has_value());
    EXPECT_TRUE(h.traced("text-view: character bounds 90pt from pointer (line 20pt)"));
}

TEST_F(AXTextViewTest, ElementsThatAreNoTextViewGiveUpSilently)
{
    EXPECT_FALSE(readAt("form", { 650, 310 }).has_value()); // no character at a position
    EXPECT_FALSE(readAt("password", { 650, 110 }).has_value());
    EXPECT_TRUE(h.traces().empty());
}

TEST_F(AXTextViewTest, TextComesFromTheValueWhenTheRangeRequestFails)
{
    h.backend.fail("editor", "AXStringForRange", AXError::Failure);
    const auto result = readAt("editor", { 185, 110 });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->blocks.front().text, u"world. This is a test.");

    h.backend.fail("editor", "AXValue", AXError::CannotComplete);
    EXPECT_FALSE(readAt("editor", { 185, 110 }).has_value());
    EXPECT_TRUE(h.traced("text-view: could not fetch text"));
}

TEST_F(AXTextViewTest, FailedPositionRequestAndEmptyText)
{
    h.backend.fail("editor", "AXRangeForPosition", AXError::Failure);
    EXPECT_FALSE(readAt("editor", { 185, 110 }).has_value());
    EXPECT_TRUE(h.traced("text-view: AXRangeForPosition failed"));

    h.loadJson(R"({"applications": [{"pid": 601, "children": [
        {"id": "empty", "role": "AXTextArea", "frame": [0, 0, 100, 100], "value": "",
         "text": {"grid": {"charWidth": 10, "lineHeight": 10}}}]}]})");
    EXPECT_FALSE(readAt("empty", { 5, 5 }).has_value());
    EXPECT_TRUE(h.traced("text-view: empty"));
}

TEST(AXTextViewBoundsTest, PointedCharacterMustLieNearThePointer)
{
    struct Case
    {
        const char* name;
        int lineHeight;
        double pointerY;
        bool reads;
    };
    // One line "abc def" at the top of a 100 pt view: the pointer lies below it.
    const Case cases[] = {
        { "10 pt line, 14 pt away", 10, 24, true },
        { "6 pt line counts as 8, 13 pt away", 6, 19, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AXExtractorHarness h;
        h.loadJson(R"({"applications": [{"pid": 600, "children": [
            {"id": "tiny", "role": "AXTextArea", "frame": [0, 0, 100, 100], "value": "abc def",
             "text": {"grid": {"charWidth": 10, "lineHeight": )"
            + std::to_string(c.lineHeight) + "}}}]}]}");
        const auto element = h.backend.element("tiny");
        const ScreenPoint pointer { 5, c.pointerY };
        const auto result = h.onQueue([&h, element, pointer] { return h.extractor.readTextView(element, pointer); });
        EXPECT_EQ(result.has_value(), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(h.traced("text-view: character bounds 13pt from pointer (line 8pt)"));
        }
    }
}

TEST(AXTextViewVariantsTest, WithoutCharacterBoundsTheLineIsKnown)
{
    AXExtractorHarness h;
    h.loadJson(R"({"applications": [{"pid": 602, "children": [
        {"id": "plain", "role": "AXTextArea", "frame": [0, 0, 300, 100], "value": "One two. Three four.",
         "parameterizedNames": ["AXRangeForPosition", "AXStringForRange"],
         "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]})");
    const auto element = h.backend.element("plain");
    const auto result = h.onQueue([&h, element] { return h.extractor.readTextView(element, { 165, 5 }); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->precision, AnchorPrecision::Line);
    EXPECT_EQ(result->confidence, ConfidenceCategory::Medium);
}

TEST(AXTextViewVariantsTest, SecureTextViewIsNeverRead)
{
    AXExtractorHarness h;
    h.loadJson(R"({"applications": [{"pid": 603, "children": [
        {"id": "secret", "role": "AXTextArea", "subrole": "AXSecureTextField", "frame": [0, 0, 300, 100],
         "value": "hunter2", "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]})");
    const auto element = h.backend.element("secret");
    EXPECT_FALSE(h.onQueue([&h, element] { return h.extractor.readTextView(element, { 5, 5 }); }).has_value());
    EXPECT_EQ(h.count("secret AXStringForRange"), 0);
    EXPECT_TRUE(h.traces().empty());
}

TEST(AXTextViewVariantsTest, LongDocumentIsReadInOneWindowAndMarkedTruncated)
{
    // 300,000 units on one line, one unit per point: the pointer names index 1000.
    std::string words;
    while (words.size() < 300000) {
        words += "word ";
    }
    AXExtractorHarness h;
    h.loadJson(R"({"applications": [{"pid": 604, "children": [
        {"id": "long", "role": "AXTextArea", "frame": [0, 0, 400000, 20], "value": ")"
        + words + R"(", "text": {"grid": {"charWidth": 1, "lineHeight": 20}}}]}]})");
    const auto element = h.backend.element("long");
    const auto result = h.onQueue([&h, element] { return h.extractor.readTextView(element, { 1000.5, 5 }); });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->truncated);
    // The window ends at 201,000; the reading starts at the pointed word (index 1000).
    ASSERT_EQ(result->blocks.size(), 1U);
    EXPECT_EQ(result->blocks[0].text.size(), 200000U - 1); // the trailing blank is trimmed
}

TEST(AXTextViewWindowTest, WindowAroundThePointedCharacter)
{
    struct Case
    {
        std::int64_t index;
        std::int64_t length;
        AXTextView::TextWindow window;
    };
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        { 500, 1000, { 0, 1000, false } },
        { 5000, 10000, { 3000, 10000, false } },
        { 1000, 300000, { 0, 201000, true } },
        { 150000, 300000, { 148000, 300000, false } },
        { 100000, 300000, { 98000, 300000, false } }, // ends exactly at the text's end
        { kMax - 10, kMax, { kMax - 2010, kMax, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(AXTextView::textWindow(c.index, c.length, 200000), c.window);
    }
}

TEST(AXTextViewWindowTest, ProbePointBesideTheFrame)
{
    const ScreenRect frame(100, 100, 400, 200);
    struct Case
    {
        ScreenPoint pointer;
        std::optional<ScreenPoint> probe;
    };
    const Case cases[] = {
        { { 150, 150 }, ScreenPoint { 150, 150 } },
        { { 530, 150 }, ScreenPoint { 498, 150 } },
        { { 70, 150 }, ScreenPoint { 102, 150 } },
        { { 579.9, 150 }, ScreenPoint { 498, 150 } },
        { { 580, 150 }, std::nullopt },
        { { 150, 99 }, std::nullopt },
        { { 150, 300 }, ScreenPoint { 150, 300 } }, // on the bottom edge: level with the view
        { { 150, 300.5 }, std::nullopt },
        { { std::numeric_limits<double>::quiet_NaN(), 150 }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
        EXPECT_EQ(AXTextView::probePoint(frame, c.pointer), c.probe);
    }
    EXPECT_EQ(AXTextView::probePoint(std::nullopt, { 5, 5 }), (ScreenPoint { 5, 5 }));
}

} // namespace
} // namespace sayloft
