#include "coordinator/TextLookup.h"

#include "AtSpiTestSession.h"
#include "RealTextLookup.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "ocr/RenderedPage.h"
#include "workspace/XdgWorkspace.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sayloft {
namespace {

// The lookup of the running program: the accessibility bus, the private X server, the workspace.
struct RealLookup
{
    AtSpiAccessibilityBackend backend;
    XdgWorkspace workspace;
    test::RealTextLookup lookup { backend, workspace };
};

std::vector<std::string> marks(const Stopwatch& watch)
{
    std::vector<std::string> labels;
    for (const auto& mark : watch.marks())
        labels.push_back(mark.label);
    return labels;
}

std::string message(const std::exception_ptr& error)
{
    if (const auto reading = test::exceptionAs<ReadingError>(error))
        return reading->userMessage();
    return error ? "another error" : "no error";
}

TEST(TextLookupRealComponents, ReadsThePointedParagraphOfAQtWindowOverTheAccessibilityBus)
{
    test::AtSpiTestSession session;
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    auto window = session.startQtWindow();
    ASSERT_TRUE(window);
    // "Smile 😀 first words here.": "first" starts at UTF-16 index 9.
    const auto point = window->pointAt(QStringLiteral("textEdit"), 9);
    ASSERT_TRUE(point);
    const ScreenPoint pointer = *point;

    RealLookup real;
    ASSERT_TRUE(WindowLocator::window(real.lookup.capture, pointer));
    EXPECT_EQ(WindowLocator::window(real.lookup.capture, pointer)->pid, std::int32_t(window->pid()));
    // The window is on the bus once its application answers.
    test::AtSpiTestSession::waitUntil(
        [&] { return real.backend.applicationElement(std::int32_t(window->pid())).attribute("AXRole").ok(); });

    const auto outcome = real.lookup.run(pointer, std::nullopt);
    ASSERT_TRUE(outcome.value) << message(outcome.error);
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor);
    ASSERT_FALSE(payload.blocks.empty());
    EXPECT_TRUE(payload.blocks.front().text.starts_with(u"first words here."))
        << QString::fromStdU16String(payload.blocks.front().text).toStdString();
    EXPECT_EQ(payload.sourceBundleID, "atspi_test_window");
    EXPECT_EQ(marks(outcome.value->watch), std::vector<std::string> { "ax-cursor" });
}

TEST(TextLookupRealComponents, AWindowThatExposesNoTextIsReadFromItsImage)
{
    const QStringList paragraphs
        = test::readParagraphs(QString::fromStdString(test::fixturePath("ocr-images/paragraphs.txt").string()));
    const test::RenderedPage page = test::renderPage(paragraphs, test::PageLayout::sized(1000, 1200, 16, 40));
    test::TestDisplay display(std::getenv("DISPLAY"));
    ASSERT_TRUE(display.isOpen());
    display.createWindow(ScreenRect(0, 0, 1000, 1200), page.image);
    display.sync();

    // A row of ink at x 60 near y 400: the pointer rests on a line of text there.
    const QImage image = page.image.convertToFormat(QImage::Format_RGB32);
    int row = 400;
    while (row < 460 && qGray(image.pixel(45, row)) > 128 && qGray(image.pixel(50, row)) > 128
        && qGray(image.pixel(55, row)) > 128)
        ++row;
    const ScreenPoint pointer { 60, double(row) };

    RealLookup real;
    const auto outcome = real.lookup.run(pointer, std::nullopt);
    ASSERT_TRUE(outcome.value) << message(outcome.error);
    const ReadingPayload& payload = outcome.value->payload;
    EXPECT_EQ(payload.origin, TextOrigin::LocalOCR);
    ASSERT_FALSE(payload.blocks.empty());
    for (const ReadingBlock& block : payload.blocks)
        EXPECT_LT(block.bounds->maxY(), std::min(pointer.y + 300, 1200.0) - 24);
    ASSERT_TRUE(outcome.value->continuation);
    const auto& rest = std::get<OCRContinuation>(*outcome.value->continuation);
    EXPECT_EQ(rest.top, payload.blocks.back().bounds->maxY() + 1);
    EXPECT_EQ(rest.window.bounds, ScreenRect(0, 0, 1000, 1200));
    EXPECT_EQ(marks(outcome.value->watch), (std::vector<std::string> { "ax-cursor", "ocr-band", "reading-order" }));
}

} // namespace
} // namespace sayloft
