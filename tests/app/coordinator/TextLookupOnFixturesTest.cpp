#include "coordinator/TextLookup.h"

#include "TextLookupHarness.h"
#include "coordinator/AccessibilityLookupExtractor.h"
#include "extraction/AXExtractorHarness.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sayloft {
namespace {

using test::marks;
using test::texts;

// The lookup over real extractors reading the accessibility fixtures: the selection extractor of
// the extractor harness and a cursor extractor of its own over the same applications, with the
// fake screen of the lookup harness. The editor fixture's window (pid 100) is at (0, 0, 1000, 800).
class TextLookupOnFixtures : public ::testing::Test
{
protected:
    TextLookupOnFixtures()
    {
        ax.load("reading-text-editor.json");
        window = screen.addWindow(100, ScreenRect(0, 0, 1000, 800), "com.example.Editor");
    }

    test::TaskOutcome<LookupResult> lookUp(ScreenPoint pointer, std::optional<std::int32_t> frontPID)
    {
        const TextLookup::Services services { axLookup, &cursorLookup, screen.ocr, screen.capture, screen.workspace, {},
            screen.cancelled, &screen.owner };
        const std::optional<std::string> frontBundle
            = frontPID ? std::optional<std::string>("com.example.Editor") : std::nullopt;
        return test::awaitTask(TextLookup::extract(services, screen.request(pointer, window, frontPID, frontBundle)));
    }

    test::AXExtractorHarness ax;
    AccessibilityExtractor cursorExtractor { AccessibilityExtractor::Environment {
        ax.backend, ax.logger, ax.clock, [] { return false; }, [](double) {}, [](const auto&) { return false; } } };
    AccessibilityLookupExtractor axLookup { ax.extractor };
    AccessibilityLookupExtractor cursorLookup { cursorExtractor };
    test::TextLookupHarness screen;
    TargetWindow window;
};

TEST_F(TextLookupOnFixtures, TheFocusedEditorsSelectionIsRead)
{
    const auto outcome = lookUp({ 235, 110 }, 100);
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->payload.origin, TextOrigin::AccessibilitySelection);
    EXPECT_EQ(texts(outcome.value->payload.blocks), std::vector<std::u16string> { u"world" });
    EXPECT_TRUE(ax.traced("selection: focusedPID match=true secure=false textLen=5 range=6,5 role=AXTextArea "
                          "valueLen=56 pointerOver=true"));
    ax.expectNoRequestsOnMainThread();
}

TEST_F(TextLookupOnFixtures, TheTextAtThePointerIsReadOnTheCursorExtractor)
{
    // "This" starts at character 13 of the editor's 10-point grid from x 100.
    const auto outcome = lookUp({ 235, 110 }, std::nullopt);
    ASSERT_TRUE(outcome.value);
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
    EXPECT_EQ(texts(payload.blocks), (std::vector<std::u16string> { u"This is a test.", u"Second paragraph 😀 here." }));
    EXPECT_EQ(payload.sourceBundleID, "com.example.Editor");
    EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "ax-cursor" });
    for (const auto& call : ax.backend.callRecords())
        EXPECT_EQ(call.thread, cursorExtractor.queueThread()) << call.node << " " << call.request;
}

TEST_F(TextLookupOnFixtures, APasswordFieldUnderThePointerIsRefused)
{
    const auto outcome = lookUp({ 650, 110 }, std::nullopt);
    ASSERT_TRUE(test::readingError(outcome.error));
    EXPECT_EQ(*test::readingError(outcome.error), ReadingError(ReadingError::Kind::SecureField));
    EXPECT_TRUE(screen.captured().empty());
}

TEST_F(TextLookupOnFixtures, AWindowAreaWithoutAccessibleTextIsReadFromItsImage)
{
    screen.recognizer.setLines(test::screenLines({ u"Drawn only as pixels", u"and never exposed" }, 650, 600));
    const auto outcome = lookUp({ 700, 608 }, std::nullopt);
    ASSERT_TRUE(outcome.value)
        << test::readingError(outcome.error).value_or(ReadingError::Kind::AppExcluded).userMessage();
    EXPECT_EQ(outcome.value->payload.origin, TextOrigin::LocalOCR);
    EXPECT_TRUE(texts(outcome.value->payload.blocks).front().starts_with(u"only as pixels"));
    EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "ax-cursor", "ocr", "reading-order" }));
    EXPECT_EQ(screen.captured(), std::vector<ScreenRect> { ScreenRect(0, 348, 1000, 452) });
    EXPECT_EQ(ax.count("app100 AXFocusedUIElement"), 1) << "the secure-focus test";
}

// FeatherPad's view (Qt 5) names no character at a point, and its character boxes place every
// paragraph from the view's first line (featherpad-boxes.json: text from y 129, 21 points a line,
// 8 points a character from x 49, 95 characters a line). Where the boxes settle the pointed character beyond doubt, the
// reading starts there and nothing is captured or recognised; where they leave it in doubt, the
// pointed words are looked for on the window's image as before.
class FeatherPadOnFixtures : public TextLookupOnFixtures
{
protected:
    // The recorded view, its fixture's text changed by `edit`.
    void loadView(const std::function<void(std::string&)>& edit)
    {
        std::ifstream file(test::fixturePath("ax/featherpad-boxes.json"));
        std::stringstream json;
        json << file.rdbuf();
        std::string text = json.str();
        edit(text);
        ax.loadJson(text);
        window = screen.addWindow(640, ScreenRect(40, 30, 800, 600), "featherpad");
    }

public:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
};

TEST_F(FeatherPadOnFixtures, AWordTheBoxesSettleIsReadWithoutRecognition)
{
    // "lighthouse" is on the seventh line (y 255 to 276), the third paragraph's first, from column 24
    // (x 241); "stone" on the second, the first paragraph's last, from column 11 (x 137).
    const struct
    {
        const char* what;
        ScreenPoint point;
        std::u16string_view start;
    } cases[] = {
        { "a word in the third paragraph", { 255, 265 }, u"lighthouse keeper tells stories" },
        { "the first word of the text", { 52, 140 }, u"The harbour opens at dawn" },
        { "a wrapped paragraph's second line", { 141, 161 }, u"stone quay and watch the nets" },
        { "the last paragraph", { 100, 328 }, u"last ferry leaves at nine" },
    };
    loadView([](std::string&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = lookUp(c.point, std::nullopt);
        ASSERT_TRUE(outcome.value) << ::testing::PrintToString(ax.traces());
        const ReadingPayload& payload = outcome.value->payload;
        EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
        ASSERT_FALSE(payload.blocks.empty());
        EXPECT_TRUE(payload.blocks.front().text.starts_with(c.start)) << ::testing::PrintToString(ax.traces());
        EXPECT_TRUE(payload.blocks.back().text.ends_with(u"the harbour lights stay on all night.")) << "to the end";
        EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "ax-cursor" });
        EXPECT_TRUE(screen.captured().empty());
    }
}

struct DoubtCase
{
    const char* what;
    std::function<void(std::string&)> edit;
    ScreenPoint point;
    std::string doubt;
};

void PrintTo(const DoubtCase& c, std::ostream* out)
{
    *out << c.what;
}

class FeatherPadInDoubt : public FeatherPadOnFixtures, public ::testing::WithParamInterface<DoubtCase>
{
};

TEST_P(FeatherPadInDoubt, ThePointedWordsAreLookedForOnTheImage)
{
    loadView(GetParam().edit);
    const auto outcome = lookUp(GetParam().point, std::nullopt);
    EXPECT_TRUE(ax.traced(GetParam().doubt)) << ::testing::PrintToString(ax.traces());
    EXPECT_FALSE(screen.captured().empty()) << "the pointed words are looked for on the image";
}

INSTANTIATE_TEST_SUITE_P(Cases, FeatherPadInDoubt,
    ::testing::Values(DoubtCase { "the pointed words stand twice in the text",
                          [](std::string& json) {
                              FeatherPadOnFixtures::replaceAll(json,
                                  "The last ferry leaves at nine, and the harbour lights stay on all night.",
                                  "The lighthouse keeper tells stories of storms and wrecks.");
                          },
                          { 255, 265 }, "paragraph boxes: in doubt, the pointed words stand in 2 places" },
        DoubtCase { "the pointer at a line's top edge", [](std::string&) {}, { 255, 256 },
            "paragraph boxes: in doubt, the pointer lies near a line's edge" },
        DoubtCase { "boxes far below the view's top",
            [](std::string& json) { FeatherPadOnFixtures::replaceAll(json, "125.0", "300.0"); }, { 255, 265 },
            "paragraph boxes: in doubt, the boxes' top lies 176pt from the view's" },
        DoubtCase { "the pointer right of its line's end", [](std::string&) {}, { 832, 265 },
            "paragraph boxes: in doubt, the pointer lies beside the pointed line" }),
    [](const ::testing::TestParamInfo<DoubtCase>& info) { return "case" + std::to_string(info.index); });

// The full read of a press that was replaced, given up in a slow application (each request to the
// window's elements takes 0.3 s), with the next press's selection question queued behind it on the
// selection extractor: the read stops at its next step, so that the question waits for the request
// in flight at most, wherever the read was when it was given up, and is then answered.
TEST(GivenUpFullRead, TheNextSelectionQuestionWaitsOnlyForTheRequestInFlight)
{
    struct Case
    {
        const char* where;
        std::string node;
        std::string request;
    };
    constexpr double kSlow = 0.3;
    const ScreenPoint point { 504, 588 }; // on "else" in entry forty-one
    for (const Case& c : { Case { "the hit test", "app720", "elementAtPosition" },
             Case { "the chain of ancestors", "webarea1", "AXParent" },
             Case { "the chain's end", "app720", "AXRole" } }) {
        SCOPED_TRACE(c.where);
        test::AXExtractorHarness ax;
        ax.load("writer-long-document.json");
        for (const char* id :
            { "app720", "window1", "group1", "group4", "group5", "group6", "scrollarea2", "webarea1" })
            ax.backend.delay(id, "*", kSlow);
        AccessibilityLookupExtractor selection { ax.extractor };
        const CancellationFlag replaced;
        std::optional<double> givenUp;
        ax.backend.onRequest(c.node, c.request, [&] {
            replaced.cancel();
            givenUp = ax.clock.now();
        });
        const auto full = test::awaitTask(selection.extractOnScreen(720, point, std::nullopt, replaced));
        ASSERT_TRUE(givenUp.has_value()) << "the read never asked that: "
                                         << ::testing::PrintToString(ax.backend.calls());
        EXPECT_TRUE(full.finished);
        EXPECT_TRUE(test::exceptionAs<TaskCancelled>(full.error).has_value());
        EXPECT_LE(ax.clock.now() - *givenUp, kSlow + 1e-9)
            << "the given-up read held the queue: " << ::testing::PrintToString(ax.backend.calls());
        const auto question = test::awaitTask(selection.observeSelection(720, point));
        ASSERT_TRUE(question.value.has_value());
        EXPECT_EQ(question.value->frontmostPID, 720);
    }
}

} // namespace
} // namespace sayloft
