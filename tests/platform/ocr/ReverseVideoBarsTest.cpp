#include "ocr/ReverseVideoBars.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sayloft {

namespace ReverseVideoBars {
void PrintTo(const Bar& bar, std::ostream* out)
{
    *out << "columns " << bar.x0 << " to " << bar.x1 << ", rows " << bar.top << " to " << bar.bottom;
}
} // namespace ReverseVideoBars

namespace {

using ReverseVideoBars::Bar;

struct Colour
{
    std::uint8_t r, g, b;
};
constexpr Colour kPage { 250, 248, 240 };
constexpr Colour kDark { 24, 30, 40 };
constexpr Colour kLightText { 236, 232, 220 };

struct Rect
{
    int x, y, width, height;
};

void paint(RgbaImage& image, const Rect& r, Colour colour)
{
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            std::uint8_t* p = &image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

// A bar in reverse video: dark, with a line of light "glyphs" (strokes 3 pixels wide, 12 apart)
// across it, 4 rows of bar above and below the line.
void paintBar(RgbaImage& image, const Rect& r)
{
    paint(image, r, kDark);
    for (int x = r.x + 6; x + 3 <= r.x + r.width - 6; x += 12)
        paint(image, Rect { x, r.y + 4, 3, r.height - 8 }, kLightText);
}

struct Case
{
    const char* name;
    std::vector<Rect> bars; // drawn as bars of light text on dark
    std::vector<Rect> shapes; // drawn plain dark
    std::vector<Bar> found;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ReverseVideoBarsTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReverseVideoBarsTest, FindsEachBarOnceAndInvertsEachOfItsPixelsOnce)
{
    const Case& c = GetParam();
    constexpr int kWidth = 800;
    constexpr int kHeight = 160;
    RgbaImage image { kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 4, 255) };
    paint(image, Rect { 0, 0, kWidth, kHeight }, kPage);
    for (const Rect& r : c.shapes)
        paint(image, r, kDark);
    for (const Rect& r : c.bars)
        paintBar(image, r);

    EXPECT_EQ(ReverseVideoBars::find(image), c.found);

    // Every pixel of a drawn bar comes out inverted, once; every other pixel as it was.
    RgbaImage expected = image;
    std::vector<bool> inBar(std::size_t(kWidth) * kHeight, false);
    for (const Rect& r : c.bars) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x)
                inBar[std::size_t(y) * kWidth + std::size_t(x)] = true;
        }
    }
    for (std::size_t i = 0; i < inBar.size(); ++i) {
        if (inBar[i])
            ReverseVideoBars::invertPixels(&expected.bytes[i * 4], 1);
    }
    const std::optional<RgbaImage> inverted = ReverseVideoBars::withBarsInverted(image);
    ASSERT_EQ(inverted.has_value(), !c.bars.empty());
    if (!inverted)
        return;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            if (std::equal(&expected.bytes[i], &expected.bytes[i + 4], &inverted->bytes[i]))
                continue;
            if (++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(inverted->bytes[i]) << ", expected "
                              << int(expected.bytes[i]);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Bars, ReverseVideoBarsTest,
    ::testing::Values(Case { "one bar", { { 100, 40, 400, 18 } }, {}, { { 100, 500, 40, 58 } } },
        Case { "a bar across the whole width at the top", { { 0, 0, 800, 18 } }, {}, { { 0, 800, 0, 18 } } },
        Case { "two bars side by side", { { 0, 40, 300, 18 }, { 340, 40, 300, 18 } }, {},
            { { 0, 300, 40, 58 }, { 340, 640, 40, 58 } } },
        // A selected line, a pager's prompt right under it: the prompt's bar must not climb into the
        // line's rows, which it would invert a second time.
        Case { "a wide bar over a narrower one that touches it", { { 0, 40, 600, 18 }, { 0, 58, 250, 18 } }, {},
            { { 0, 600, 40, 58 }, { 0, 250, 58, 76 } } },
        // The upper bar takes the lower one's rows under its own columns; the rest of the lower
        // one is a bar of its own.
        Case { "a narrow bar over a wider one that touches it", { { 0, 40, 300, 18 }, { 0, 58, 700, 18 } }, {},
            { { 0, 300, 40, 76 }, { 300, 700, 58, 76 } } },
        Case { "a bar under another one, set off to the right", { { 0, 40, 400, 18 }, { 250, 58, 400, 18 } }, {},
            { { 0, 400, 40, 58 }, { 250, 650, 58, 76 } } },
        Case { "a thin rule", {}, { { 50, 30, 600, 2 } }, {} },
        Case { "thin rules every other row", {}, { { 50, 30, 600, 1 }, { 50, 32, 600, 1 }, { 50, 34, 600, 1 } }, {} },
        Case { "a solid block without text", {}, { { 50, 30, 200, 60 } }, {} },
        Case { "a dark run too short for a bar", {}, { { 50, 30, 36, 18 } }, {} }),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A highlighted short word: a bar 48 pixels wide and 24 rows high, from row 10, whose rows 19 to 29 hold
// its letters, row 19 (the tops of its small letters) light in 30 of its columns. With a bridge the
// bar goes on past such rows while a dark row follows them; it never takes light rows after its
// end, nor a stretch that no dark row closes.
TEST(ReverseVideoBars, ABridgeCarriesABarPastTheRowsItsLettersFill)
{
    struct Case
    {
        const char* what;
        int lightInRow19; // of the bar's 48 columns
        std::vector<Rect> below; // dark shapes under the bar
        ReverseVideoBars::Bridge bridge;
        std::vector<Bar> found;
    };
    const ReverseVideoBars::Bridge letters { 3, 0.2 };
    const Case cases[] = {
        // Its rows above the letters are solid, no bar alone: what is left is its lower half.
        { "without a bridge only the rows under the light one are a bar", 30, {}, {}, { { 10, 58, 20, 34 } } },
        { "a bridge carries it to the bottom of its letters", 30, {}, letters, { { 10, 58, 10, 34 } } },
        { "a row too light for the bridge ends it", 40, {}, letters, { { 10, 58, 20, 34 } } },
        // Text under the bar, 30% dark for two rows and then light: no dark row closes the stretch.
        { "rows under the bar that no dark row closes", 30, { { 10, 34, 15, 2 } }, letters, { { 10, 58, 10, 34 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbaImage image { 200, 60, std::vector<std::uint8_t>(200 * 60 * 4, 255) };
        paint(image, Rect { 0, 0, 200, 60 }, kPage);
        paint(image, Rect { 10, 10, 48, 24 }, kDark);
        paint(image, Rect { 10 + (48 - c.lightInRow19) / 2, 19, c.lightInRow19, 1 }, kLightText); // in its middle
        // The letters' stems: rows 20 to 29 stay more than half dark.
        for (int x = 14; x + 3 <= 58; x += 12)
            paint(image, Rect { x, 20, 3, 10 }, kLightText);
        for (const Rect& r : c.below)
            paint(image, r, kDark);
        EXPECT_EQ(ReverseVideoBars::find(image, 12, c.bridge), c.found);
    }
}

TEST(ReverseVideoBars, AnImageWithTheWrongNumberOfBytesHasNoBars)
{
    RgbaImage image { 100, 20, std::vector<std::uint8_t>(100 * 20 * 4 - 4, 0) };
    EXPECT_TRUE(ReverseVideoBars::find(image).empty());
    EXPECT_FALSE(ReverseVideoBars::withBarsInverted(image));
}

} // namespace
} // namespace sayloft
