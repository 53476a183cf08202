#include "coordinator/TextLookup.h"

#include "TextLookupHarness.h"
#include "coordinator/AccessibilityLookupExtractor.h"
#include "extraction/AXExtractorHarness.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace sayloft
