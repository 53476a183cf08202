#include "ocr/PageSet.h"
#include "ReadingOrderEngine.h"
#include "UnicodeText.h"
#include "capture/FakeWindowCapture.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

std::string describe(BlockRole role, const std::u16string& text)
{
    return std::string(toString(role)) + ": " + Unicode::toUtf8(text) + "\n";
}

// Every page of the set, recognised the way the program reads a window (capture, recognition in
// strips, the reading-order engine), reads as the blocks a reader sees on it: no line runs across a
// column gutter, and the blocks are the same, in the same order, with the same roles and nearly the
// same text. The recogniser misreads a
// character here and there (small figures most), which costs a block a few per cent of its text;
// a line lost or joined to the wrong block costs far more.
TEST(PageSetTest, RecognisedPagesReadAsTheirExpectedBlocks)
{
    const std::vector<test::PageFixture> pages = test::loadPageSet();
    ASSERT_GE(pages.size(), 4u);
    FakeWindowCapture capture;
    TesseractRecognizer recognizer;
    FakeLogger logger;
    ScreenOCR ocr(
        capture, recognizer, logger, [] { return false; }, [] { return std::vector<std::string> { "en-US" }; });
    constexpr std::uint32_t kWindow = 3;

    for (const test::PageFixture& fixture : pages) {
        for (const bool fast : { false, true }) {
            SCOPED_TRACE(fixture.name + (fast ? " (fast)" : " (accurate)"));
            ASSERT_FALSE(fixture.page.image.isNull());
            ASSERT_FALSE(fixture.expected.empty());
            const ScreenRect bounds(100, 50, fixture.page.image.width(), fixture.page.image.height());
            capture.setWindows({ WindowListEntry { kWindow, 10, bounds, WindowLayer::Normal, std::nullopt } });
            capture.setWindowImage(kWindow, test::toRgbaImage(fixture.page.image));
            const auto result = QCoro::waitFor(ocr.recognize(TargetWindow { kWindow, 10, bounds }, std::nullopt, fast));
            ASSERT_TRUE(std::holds_alternative<std::vector<OCRLine>>(result));
            const std::vector<OCRLine>& lines = std::get<std::vector<OCRLine>>(result);
            // No recognised line runs across the blank between two columns.
            for (const OCRLine& line : lines) {
                for (const QRect& gutter : fixture.page.gutters) {
                    const bool besideGutter = line.rect.minY() < bounds.minY() + gutter.bottom()
                        && line.rect.maxY() > bounds.minY() + gutter.top();
                    EXPECT_FALSE(besideGutter && line.rect.minX() < bounds.minX() + gutter.left()
                        && line.rect.maxX() > bounds.minX() + gutter.right())
                        << Unicode::toUtf8(line.text);
                }
            }
            const std::vector<ReadingBlock> blocks = ReadingOrderEngine::orderedBlocks(lines);

            std::string expectedList;
            std::string readList;
            for (const test::ExpectedBlock& block : fixture.expected)
                expectedList += describe(block.role, block.text);
            for (const ReadingBlock& block : blocks)
                readList += describe(block.role, block.text);
            SCOPED_TRACE("expected:\n" + expectedList + "read:\n" + readList);

            EXPECT_EQ(blocks.size(), fixture.expected.size());
            if (blocks.size() != fixture.expected.size())
                continue;
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                SCOPED_TRACE("block " + std::to_string(i));
                EXPECT_EQ(toString(blocks[i].role), toString(fixture.expected[i].role));
                EXPECT_GE(test::textSimilarity(blocks[i].text, fixture.expected[i].text), 0.9);
            }
        }
    }
}

} // namespace
} // namespace sayloft
