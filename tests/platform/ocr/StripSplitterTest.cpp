#include "ocr/StripSplitter.h"
#include "ocr/RenderedPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sayloft {
namespace {

using StripSplitter::Strip;

struct Colour
{
    std::uint8_t r, g, b;
};
constexpr Colour kWhite { 255, 255, 255 };
constexpr Colour kBlack { 0, 0, 0 };

RgbaImage filled(int width, int height, Colour colour)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 255) };
    for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
        image.bytes[i] = colour.r;
        image.bytes[i + 1] = colour.g;
        image.bytes[i + 2] = colour.b;
    }
    return image;
}

void paint(RgbaImage& image, int x0, int y0, int x1, int y1, Colour colour)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* p = &image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

// A "text line": a row band of alternating ink and background, as glyphs leave it.
void paintLine(RgbaImage& image, int x0, int x1, int top, int bottom, Colour ink)
{
    for (int x = x0; x < x1; x += 6)
        paint(image, x, top, std::min(x + 3, x1), bottom, ink);
}

// The strips cover every row once, top to bottom.
void expectTiling(const std::vector<Strip>& strips, int height)
{
    int next = 0;
    for (const Strip& strip : strips) {
        EXPECT_EQ(strip.top, next);
        EXPECT_GT(strip.height, 0);
        next = strip.top + strip.height;
    }
    EXPECT_EQ(next, height);
}

// Lines of 14 rows every 20 rows from row 10; a line is [top, top + 14).
struct Lines
{
    std::vector<int> tops;
    RgbaImage image;
};

Lines ruledPage(int width, int height, Colour background, Colour ink, int x0 = 10)
{
    Lines lines { {}, filled(width, height, background) };
    for (int top = 10; top + 14 <= height - 10; top += 20) {
        paintLine(lines.image, x0, width - 10, top, top + 14, ink);
        lines.tops.push_back(top);
    }
    return lines;
}

void expectNoLineCut(const std::vector<Strip>& strips, const std::vector<int>& tops)
{
    for (std::size_t i = 1; i < strips.size(); ++i) {
        for (int top : tops) {
            SCOPED_TRACE("line at " + std::to_string(top));
            EXPECT_FALSE(strips[i].top > top && strips[i].top < top + 14) << "cut at " << strips[i].top;
        }
    }
}

TEST(StripSplitterTest, CutsOnlyBetweenLinesIntoBalancedStrips)
{
    struct Case
    {
        const char* name;
        Colour background;
        Colour ink;
    };
    const Case cases[] = {
        { "dark on light", kWhite, kBlack },
        { "light on dark", { 30, 30, 40 }, { 220, 220, 220 } },
        { "grey on tinted", { 240, 236, 220 }, { 90, 90, 90 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines page = ruledPage(300, 400, c.background, c.ink); // 19 lines
        const std::vector<Strip> strips = StripSplitter::split(page.image, 4, 60);
        ASSERT_EQ(strips.size(), 4u);
        expectTiling(strips, 400);
        expectNoLineCut(strips, page.tops);
        for (const Strip& strip : strips)
            EXPECT_NEAR(strip.height, 100, 20);
    }
}

TEST(StripSplitterTest, SharesTheInkNotTheRows)
{
    // Eight short lines above eight lines five times as long: half the ink lies above the fourth
    // long line (8 + 3 × 5 of 48 line units), not in the middle row.
    RgbaImage page = filled(600, 340, kWhite);
    for (int i = 0; i < 16; ++i) {
        const int top = 10 + 20 * i;
        paintLine(page, 10, i < 8 ? 110 : 510, top, top + 14, kBlack);
    }
    const std::vector<Strip> strips = StripSplitter::split(page, 2, 20);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[1].top, 10 + 20 * 11 - 3); // the middle of the gap above the fourth long line
}

TEST(StripSplitterTest, AGapThatTheHeightRuleReachesStillTakesTheCutNearItsMiddle)
{
    // Eight lines of 14 rows every 20 rows in a page of 400 rows, blank beyond them: a terminal's
    // short file above its empty rows, or below a tall margin. Half the ink lies above the gap after
    // the fourth line, rows [b, b + 6), whose middle b + 3 gives one strip a row less than asked
    // for; the cut goes to the gap's row nearest the middle that keeps the height, not to the next
    // gap a line away, which would leave one strip five lines and the other three.
    struct Case
    {
        const char* name;
        int firstTop;
        int minHeight;
        int cut;
    };
    const Case cases[] = {
        { "upper strip at its least height", 10, 89, 89 }, // gap [84, 90): middle 87
        { "lower strip at its least height", 236, 89, 311 }, // gap [310, 316): middle 313
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage page = filled(300, 400, kWhite);
        std::vector<int> tops;
        for (int i = 0; i < 8; ++i) {
            tops.push_back(c.firstTop + 20 * i);
            paintLine(page, 10, 290, tops.back(), tops.back() + 14, kBlack);
        }
        const std::vector<Strip> strips = StripSplitter::split(page, 2, c.minHeight);
        ASSERT_EQ(strips.size(), 2u);
        expectTiling(strips, 400);
        expectNoLineCut(strips, tops);
        EXPECT_EQ(strips[1].top, c.cut);
        EXPECT_GE(strips[0].height, c.minHeight);
        EXPECT_GE(strips[1].height, c.minHeight);
    }
}

TEST(StripSplitterTest, ASidebarOrDividerOfAnotherColourDoesNotHideTheGaps)
{
    Lines page = ruledPage(400, 400, kWhite, kBlack, 120);
    paint(page.image, 0, 0, 100, 400, { 200, 210, 230 }); // sidebar panel, full height
    paint(page.image, 110, 0, 112, 400, { 120, 120, 120 }); // divider line
    const std::vector<Strip> strips = StripSplitter::split(page.image, 2, 60);
    ASSERT_EQ(strips.size(), 2u);
    expectTiling(strips, 400);
    expectNoLineCut(strips, page.tops);
}

TEST(StripSplitterTest, KeepsOnePieceWhereNoCutFits)
{
    struct Case
    {
        const char* name;
        RgbaImage image;
        int maxStrips;
        int minHeight;
    };
    RgbaImage solidText = filled(200, 300, kWhite); // diagonal hatching: ink in every row
    for (int y = 0; y < 300; ++y) {
        for (int x = y % 6; x < 200; x += 6)
            paint(solidText, x, y, std::min(x + 3, 200), y + 1, kBlack);
    }
    RgbaImage topAndBottomMargins = filled(200, 300, kWhite);
    paintLine(topAndBottomMargins, 0, 200, 100, 200, kBlack); // blank rows only above and below
    const Case cases[] = {
        { "no blank row", solidText, 4, 10 },
        { "no ink at all", filled(200, 300, kWhite), 4, 10 },
        { "blank rows only at the edges", topAndBottomMargins, 4, 10 },
        { "strips would be too low", ruledPage(200, 300, kWhite, kBlack).image, 4, 160 },
        { "one strip asked for", ruledPage(200, 300, kWhite, kBlack).image, 1, 10 },
        { "bytes do not match the size", RgbaImage { 200, 300, std::vector<std::uint8_t>(12, 0) }, 4, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripSplitter::split(c.image, c.maxStrips, c.minHeight), (std::vector { Strip { 0, 300 } }));
    }
    EXPECT_TRUE(StripSplitter::split(RgbaImage {}, 4, 10).empty());
}

TEST(StripSplitterTest, AStripImageIsPaddedWithItsBlankEdgeRowWhereItWasCut)
{
    // Ten rows, each of its own grey (row r has the value 10 r), two pixels wide.
    RgbaImage image { 2, 10, {} };
    for (int row = 0; row < 10; ++row) {
        for (int i = 0; i < 2; ++i)
            image.bytes.insert(
                image.bytes.end(), { std::uint8_t(10 * row), std::uint8_t(10 * row), std::uint8_t(10 * row), 255 });
    }
    auto rowsOf = [](const RgbaImage& strip) {
        std::vector<int> rows;
        for (int row = 0; row < strip.height; ++row)
            rows.push_back(strip.bytes[std::size_t(row) * std::size_t(strip.width) * 4] / 10);
        return rows;
    };
    struct Case
    {
        const char* name;
        Strip strip;
        int top;
        std::vector<int> rows; // which image row each row of the strip image shows
    };
    const Case cases[] = {
        { "first strip: padded below only", { 0, 4 }, 0, { 0, 1, 2, 3, 3, 3 } },
        { "middle strip: padded on both sides", { 4, 3 }, 2, { 4, 4, 4, 5, 6, 6, 6 } },
        { "last strip: padded above only", { 7, 3 }, 5, { 7, 7, 7, 8, 9 } },
        { "the whole image: no padding", { 0, 10 }, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StripSplitter::StripImage strip = StripSplitter::stripImage(image, c.strip, 2);
        ASSERT_TRUE(strip.image.isConsistent());
        EXPECT_EQ(strip.image.width, 2);
        EXPECT_EQ(strip.top, c.top);
        EXPECT_EQ(rowsOf(strip.image), c.rows);
    }
}

TEST(StripSplitterTest, NeverCutsARenderedTextLine)
{
    // Two columns of 14 px text, 😀 included; a cut row must hold no drawn pixel at all.
    QStringList paragraphs { QStringLiteral("Weather 😀 report: gusty winds, heavy quayside spray and jagged "
                                            "flashes of lightning over the quiet bay tonight.") };
    for (int i = 0; i < 5; ++i)
        paragraphs << paragraphs.front();
    const test::RenderedPage page = test::renderPage(paragraphs, test::PageLayout::sized(900, 500, 14, 20, 2));
    const RgbaImage image = test::toRgbaImage(page.image);
    const std::vector<Strip> strips = StripSplitter::split(image, 4, 80);
    ASSERT_GT(strips.size(), 1u);
    expectTiling(strips, 500);
    for (std::size_t i = 1; i < strips.size(); ++i) {
        const auto row = image.bytes.begin() + std::ptrdiff_t(strips[i].top) * image.width * 4;
        EXPECT_TRUE(std::all_of(row, row + image.width * 4, [](std::uint8_t byte) { return byte == 255; }))
            << "cut at " << strips[i].top;
    }
}

} // namespace
} // namespace sayloft
