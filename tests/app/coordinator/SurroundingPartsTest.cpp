#include "coordinator/SurroundingParts.h"

#include "TextLookupHarness.h"
#include "extraction/ScreenOCR.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

// An image of (0, 0, 300, 110) at one pixel a point with three lines of 10-pixel words, 10 pixels
// apart, on rows 10..20, 50..60 and 90..100: the first from x 0 to 130 (words at 0, 20, …, 120), the
// second from x 0 to 290, the third from x 0 to 70.
CapturedImage threeLines()
{
    std::vector<test::Shade> words;
    for (const auto& [top, right] : { std::pair { 10, 130 }, std::pair { 50, 290 }, std::pair { 90, 70 } }) {
        for (int x = 0; x + 10 <= right; x += 20)
            words.push_back({ ScreenRect(x, top, 10, 10), 0 });
    }
    return CapturedImage { test::windowImage(300, 110, words), ScreenRect(0, 0, 300, 110) };
}

// The known words on the middle line from x 100 to 150: its rest on each side first, then a line on
// each side at a time; a side with nothing left leaves the other its two halves; then nothing. The
// rows of each part reach half a line into the blank around it, never into the next line.
TEST(SurroundingParts, TheRestOfTheLineThenALineOnEachSideNearestFirst)
{
    SurroundingParts parts(threeLines(), ScreenPoint { 100, 55 }, ScreenPoint { 150, 55 });
    EXPECT_EQ(parts.next(), (std::vector<PixelRect> { { 150, 45, 290, 65 }, { 0, 45, 100, 65 } }));
    // The first line (130 wide) is less than twice the third (70): each is one part.
    EXPECT_EQ(parts.next(), (std::vector<PixelRect> { { 0, 5, 130, 25 }, { 0, 85, 70, 105 } }));
    EXPECT_TRUE(parts.next().empty());
    EXPECT_EQ(parts.before(), (ScreenPoint { 0, 15 }));
    EXPECT_EQ(parts.after(), (ScreenPoint { 70, 95 }));
}

TEST(SurroundingParts, APartAloneOrMoreThanTwiceAsWideComesInHalves)
{
    const struct
    {
        const char* name;
        std::optional<ScreenPoint> before, after;
        std::vector<PixelRect> first;
    } cases[] = {
        { "the rest of the line after the words only: in halves", std::nullopt, ScreenPoint { 30, 55 },
            { { 30, 45, 155, 65 }, { 155, 45, 290, 65 } } },
        { "the words at the line's start: the line above beside the rest after them", ScreenPoint { 0, 55 },
            ScreenPoint { 30, 55 }, { { 30, 45, 290, 65 }, { 0, 5, 130, 25 } } },
        { "the rest after the words more than twice as wide as the line above: in halves", ScreenPoint { 0, 55 },
            ScreenPoint { 10, 55 }, { { 10, 45, 155, 65 }, { 155, 45, 290, 65 }, { 0, 5, 130, 25 } } },
        { "a side on no line of the image has nothing to grow", ScreenPoint { 100, 35 }, ScreenPoint { 150, 35 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurroundingParts parts(threeLines(), c.before, c.after);
        EXPECT_EQ(parts.next(), c.first);
    }
}

// The edges told in screen points carry the growth on into a taller image of the same place: the
// strip that showed the middle line alone, then the whole image.
TEST(SurroundingParts, TheGrowthGoesOnInATallerImageFromWhereTheWordsEnd)
{
    const CapturedImage whole = threeLines();
    const CapturedImage strip { cropped(whole.image, 0, 40, 300, 30), ScreenRect(0, 40, 300, 30) };
    SurroundingParts inStrip(strip, ScreenPoint { 100, 55 }, ScreenPoint { 150, 55 });
    EXPECT_EQ(inStrip.next(), (std::vector<PixelRect> { { 150, 5, 290, 25 }, { 0, 5, 100, 25 } }));
    EXPECT_TRUE(inStrip.next().empty());
    SurroundingParts inWhole(whole, inStrip.before(), inStrip.after());
    EXPECT_EQ(inWhole.next(), (std::vector<PixelRect> { { 0, 5, 130, 25 }, { 0, 85, 70, 105 } }));
}

} // namespace
} // namespace sayloft
