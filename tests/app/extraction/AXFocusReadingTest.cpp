#include "AXExtractorHarness.h"

#include "extraction/AXFocusReading.h"

#include <nlohmann/json.hpp>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

constexpr std::int32_t kPid = 700;

// A window with a narrow text area, a wide one, a search field, a password field and a button.
std::string editorJson(std::optional<std::string> focused)
{
    const auto node = [](const char* id, const char* role, std::vector<double> frame, const char* value) {
        nlohmann::json n { { "id", id }, { "role", role }, { "frame", frame } };
        if (value) {
            n["value"] = value;
            n["text"] = nlohmann::json::object();
        }
        return n;
    };
    nlohmann::json secret = node("secret", "AXTextField", { 10, 10, 100, 20 }, "hunter2 hunter2");
    secret["subrole"] = "AXSecureTextField";
    nlohmann::json app { { "pid", kPid },
        { "children",
            { { { "id", "window" }, { "role", "AXWindow" }, { "frame", { 0, 0, 1000, 800 } },
                { "children",
                    { node("sidebar", "AXTextArea", { 0, 40, 200, 760 }, "Sidebar notes, two words."),
                        { { "role", "AXGroup" }, { "frame", { 200, 40, 800, 760 } },
                            { "children",
                                { node("doc", "AXTextArea", { 200, 40, 800, 760 },
                                    "The document text.\n\nIts second paragraph.") } } },
                        node("search", "AXTextField", { 400, 10, 300, 20 }, "query words here"), secret,
                        node("button", "AXButton", { 900, 10, 60, 20 }, nullptr) } } } } } };
    if (focused)
        app["focused"] = *focused;
    return nlohmann::json { { "applications", { app } } }.dump();
}

std::optional<std::u16string> shownText(AXExtractorHarness& h)
{
    const auto hint = h.onQueue([&h] { return AXFocusReading::shownTextHint(h.extractor, kPid); });
    return hint ? std::optional<std::u16string>(hint->leafText) : std::nullopt;
}

// An application that is not known to have the keyboard is read where its focus is when that holds
// text, and else in its largest text area; a focused password field is never read.
TEST(AXFocusReadingTest, AShownApplicationsTextIsItsFocusedTextElseItsLargestTextArea)
{
    const struct
    {
        const char* name;
        std::optional<std::string> focused;
        std::optional<std::u16string> text;
    } cases[] = {
        { "the focused text area, though smaller", "sidebar", u"Sidebar notes, two words." },
        { "the focused one-line field", "search", u"query words here" },
        { "no focus: the largest text area, not the field", std::nullopt,
            u"The document text.\n\nIts second paragraph." },
        { "a focused button: the largest text area", "button", u"The document text.\n\nIts second paragraph." },
        { "a focused password field", "secret", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AXExtractorHarness h;
        h.loadJson(editorJson(c.focused));
        EXPECT_EQ(shownText(h), c.text);
        EXPECT_EQ(h.count("secret AXValue") + h.count("secret AXStringForRange"), 0) << "the password was asked";
        EXPECT_TRUE(h.allRequestsOnQueue());
    }
}

// A Wayland window cannot say where it is on screen, so its elements have no frames: the longest
// text area is read.
TEST(AXFocusReadingTest, WithoutFramesTheLongestTextAreaIsRead)
{
    const auto area = [](const char* value) {
        return nlohmann::json { { "role", "AXTextArea" }, { "value", value }, { "text", nlohmann::json::object() } };
    };
    const nlohmann::json fixture { { "applications",
        { { { "pid", kPid },
            { "children",
                { { { "role", "AXWindow" },
                    { "children",
                        { area("A short note."), { { "role", "AXGroup" }, { "children", { area("") } } },
                            { { "role", "AXGroup" },
                                { "children", { area("The longest text of the window, read on.") } } },
                            area("Another note.") } } } } } } } } };
    AXExtractorHarness h;
    h.loadJson(fixture.dump());
    EXPECT_EQ(shownText(h), std::u16string(u"The longest text of the window, read on."));
}

// The blocks of the hint go on from the given offset through the whole text.
TEST(AXFocusReadingTest, AShownTextIsReadOnFromAnOffset)
{
    AXExtractorHarness h;
    h.loadJson(editorJson(std::nullopt));
    const auto hint = h.onQueue([&h] { return AXFocusReading::shownTextHint(h.extractor, kPid); });
    ASSERT_TRUE(hint && hint->blocksFromLeafOffset);
    const auto blocks = test::awaitTask(hint->blocksFromLeafOffset(4));
    ASSERT_TRUE(blocks.finished && blocks.value);
    std::vector<std::u16string> texts;
    for (const ReadingBlock& block : *blocks.value)
        texts.push_back(block.text);
    EXPECT_EQ(texts, (std::vector<std::u16string> { u"document text.", u"Its second paragraph." }));
}

// The search for a text area stops after kMaxShownElements elements, however large the tree.
TEST(AXFocusReadingTest, TheSearchForATextAreaIsBounded)
{
    nlohmann::json children = nlohmann::json::array();
    for (std::size_t i = 0; i < AXFocusReading::kMaxShownElements; ++i)
        children.push_back({ { "role", "AXButton" }, { "frame", { 0, 0, 10, 10 } } });
    children.push_back({ { "id", "late" }, { "role", "AXTextArea" }, { "frame", { 0, 0, 900, 700 } },
        { "value", "Text beyond the bound." }, { "text", nlohmann::json::object() } });
    const nlohmann::json fixture { { "applications",
        { { { "pid", kPid },
            { "children",
                { { { "role", "AXWindow" }, { "frame", { 0, 0, 1000, 800 } }, { "children", children } } } } } } } };
    AXExtractorHarness h;
    h.loadJson(fixture.dump());
    EXPECT_EQ(shownText(h), std::nullopt);
    EXPECT_EQ(h.count("late attributes AXRole,AXChildren,AXPosition,AXSize"), 0);
}

} // namespace
} // namespace sayloft
