#include "RecognitionRecords.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;

TEST(RecognitionRecordsTest, SettingsDefaults)
{
    const ReadingOrderEngine::Config config;
    EXPECT_EQ(config.verticalSnapLines, 0.75);
    EXPECT_EQ(config.horizontalSnapLines, 6.0);
    EXPECT_EQ(config.minHorizontalSnap, 60.0);
    EXPECT_EQ(config.minConfidence, 0.3f);
    EXPECT_TRUE(config.skipSidebars);
}

TEST(RecognitionRecordsTest, EqualityIsExact)
{
    const OCRWord word { u"cat", ScreenRect(0, 0, 10, 5), { 0, 3 } };
    OCRWord longer = word;
    longer.utf16Range.length = 4;
    EXPECT_NE(word, longer);

    const OCRLine line { u"cat", ScreenRect(0, 0, 10, 5), 0.5f, { word } };
    OCRLine other = line;
    EXPECT_EQ(line, other);
    other.confidence = 0.50001f;
    EXPECT_NE(line, other);
    other = line;
    other.words.push_back(word);
    EXPECT_NE(line, other);
}

TEST(RecognitionRecordsTest, WordRangesCountUtf16Units)
{
    const auto words = test::evenlySpacedWords(u"😀 word", ScreenRect(0, 0, 60, 10));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].utf16Range, (Utf16Range { 3, 4 }));
}

namespace {

PixelBuffer buffer(std::int64_t width, std::int64_t height, ScreenRect area)
{
    return { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 255), area };
}

} // namespace

TEST(RecognitionRecordsTest, PixelRectCoversEveryTouchedPixelAndClips)
{
    // Two pixels per point, the image showing the screen from (100, 50).
    const PixelBuffer image = buffer(200, 100, ScreenRect(100, 50, 100, 50));
    struct Case
    {
        ScreenRect r;
        PixelRect expected;
    };
    const Case cases[] = {
        { ScreenRect(100, 50, 10, 5), { 0, 0, 20, 10 } },
        { ScreenRect(100.2, 50.2, 0.5, 0.1), { 0, 0, 2, 1 } }, // fractions widen outward
        { ScreenRect(90, 40, 20, 20), { 0, 0, 20, 20 } }, // clipped at the top left
        { ScreenRect(190, 90, 50, 50), { 180, 80, 200, 100 } }, // clipped at the bottom right
        // Beside the image only the edges that cross it are clipped, which leaves the result empty.
        { ScreenRect(300, 50, 10, 10), { 400, 0, 200, 20 } },
        { ScreenRect(0, 0, 10, 10), { 0, 0, -180, -80 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r.minX() << "," << c.r.minY());
        EXPECT_EQ(image.pixelRect(c.r), c.expected);
    }
    EXPECT_TRUE(image.pixelRect(ScreenRect(300, 50, 10, 10)).isEmpty());
    EXPECT_TRUE(image.pixelRect(ScreenRect(0, 0, 10, 10)).isEmpty());
}

TEST(RecognitionRecordsTest, InconsistentBuffersCoverNoPixel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ScreenRect box(0, 0, 5, 5);

    PixelBuffer shortBytes = buffer(10, 10, ScreenRect(0, 0, 10, 10));
    shortBytes.bytes.pop_back();
    PixelBuffer zeroArea = buffer(10, 10, ScreenRect(0, 0, 0, 10));
    PixelBuffer nanArea = buffer(10, 10, ScreenRect(nan, 0, 10, 10));
    PixelBuffer infiniteArea = buffer(10, 10, ScreenRect(0, 0, inf, 10));
    PixelBuffer negative { -2, -2, std::vector<std::uint8_t>(16), ScreenRect(0, 0, 10, 10) };
    PixelBuffer huge { std::numeric_limits<std::int64_t>::max() / 2, 4, {}, ScreenRect(0, 0, 10, 10) };
    for (const PixelBuffer* image : { &shortBytes, &zeroArea, &nanArea, &infiniteArea, &negative, &huge }) {
        EXPECT_FALSE(image->isConsistent());
        EXPECT_TRUE(image->pixelRect(box).isEmpty());
    }

    const PixelBuffer good = buffer(10, 10, ScreenRect(0, 0, 10, 10));
    EXPECT_TRUE(good.isConsistent());
    EXPECT_TRUE(good.pixelRect(ScreenRect(nan, 0, 5, 5)).isEmpty());
    EXPECT_TRUE(good.pixelRect(ScreenRect(0, 0, inf, 5)).isEmpty());
    // Far outside, the coordinates saturate instead of overflowing.
    EXPECT_EQ(good.pixelRect(ScreenRect(-1e300, -1e300, 2e300, 2e300)), (PixelRect { 0, 0, 10, 10 }));
}
