#include "VisualSelection.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;
using namespace sayloft::VisualSelection;
using test::recognisedLine;

namespace {

struct Colour
{
    std::uint8_t r, g, b;
};

constexpr Colour kWhite { 255, 255, 255 };
constexpr Colour kSelection { 179, 215, 255 };
constexpr Colour kInk { 20, 20, 20 };

// A generated window image: two pixels per point, showing the screen from (100, 200).
class Canvas
{
public:
    Canvas()
        : m_image { 800, 160, std::vector<std::uint8_t>(800 * 160 * 4, 255), ScreenRect(100, 200, 400, 80) }
    {
    }

    void setPixel(std::int64_t x, std::int64_t y, Colour c)
    {
        const auto at = static_cast<std::size_t>((y * m_image.width + x) * 4);
        m_image.bytes[at] = c.r;
        m_image.bytes[at + 1] = c.g;
        m_image.bytes[at + 2] = c.b;
    }

    void fill(const ScreenRect& r, Colour c)
    {
        const PixelRect p = m_image.pixelRect(r);
        for (std::int64_t y = p.y0; y < p.y1; ++y) {
            for (std::int64_t x = p.x0; x < p.x1; ++x) {
                setPixel(x, y, c);
            }
        }
    }

    // Glyph-like ink over a third of the pixels of every word, so backgrounds are measured through text.
    void ink(const std::vector<OCRLine>& lines)
    {
        for (const OCRLine& line : lines) {
            for (const OCRWord& word : line.words) {
                const PixelRect p = m_image.pixelRect(word.rect);
                for (std::int64_t y = p.y0 + 4; y < p.y1 - 4; ++y) {
                    for (std::int64_t x = p.x0; x < p.x1; x += 3) {
                        setPixel(x, y, kInk);
                    }
                }
            }
        }
    }

    // Selection blue behind a run of words of one line, the spaces between them included.
    void highlight(const OCRLine& line, std::size_t first, std::size_t last)
    {
        const ScreenRect& a = line.words[first].rect;
        const ScreenRect& b = line.words[last].rect;
        fill(ScreenRect(a.minX(), a.minY(), b.maxX() - a.minX(), a.height()), kSelection);
    }

    const PixelBuffer& image() const { return m_image; }

private:
    PixelBuffer m_image;
};

} // namespace

TEST(VisualSelectionTest, SelectionBlueLimits)
{
    struct Case
    {
        BackgroundColour colour;
        bool blue;
    };
    const Case cases[] = {
        { { 90, 150, 190 }, true },
        { { 89, 150, 190 }, false },
        { { 100, 150, 189 }, false },
        { { 163, 150, 190 }, false },
        { { 100, 185, 190 }, false },
        { { 255, 255, 255 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colour.r << "," << c.colour.g << "," << c.colour.b);
        EXPECT_EQ(isSelectionBlue(c.colour), c.blue);
    }
}

TEST(VisualSelectionTest, BackgroundAveragesTheBrightestSamples)
{
    // One pixel per point. A 100 x 20 box is sampled every 4 columns and every 2 rows: 250 samples.
    PixelBuffer image { 200, 40, std::vector<std::uint8_t>(200 * 40 * 4, 255), ScreenRect(0, 0, 200, 40) };
    const auto set = [&](std::int64_t x, std::int64_t y, std::uint8_t v) {
        const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
        image.bytes[at] = image.bytes[at + 1] = image.bytes[at + 2] = v;
    };
    // Unsampled pixels stay white; of the sampled ones the first 100 are light grey and the rest dark,
    // so only the right grid and exactly the 100 brightest give light grey.
    int sampled = 0;
    for (std::int64_t y = 0; y < 20; y += 2) {
        for (std::int64_t x = 0; x < 100; x += 4) {
            set(x, y, sampled++ < 100 ? 200 : 50);
        }
    }
    ASSERT_EQ(sampled, 250);
    EXPECT_EQ(background(ScreenRect(0, 0, 100, 20), image), (BackgroundColour { 200, 200, 200 }));

    // A 3 x 2 box: six samples, the two brightest averaged.
    std::uint8_t v = 10;
    for (std::int64_t y = 20; y < 22; ++y) {
        for (std::int64_t x = 150; x < 153; ++x) {
            set(x, y, v);
            v += 10;
        }
    }
    EXPECT_EQ(background(ScreenRect(150, 20, 3, 2), image), (BackgroundColour { 55, 55, 55 }));
    set(190, 30, 7);
    EXPECT_EQ(background(ScreenRect(190, 30, 1, 1), image), (BackgroundColour { 7, 7, 7 }));
    EXPECT_FALSE(background(ScreenRect(300, 0, 10, 10), image));
}

TEST(VisualSelectionTest, HighlightedSentenceInAGeneratedImage)
{
    const std::vector<OCRLine> lines = test::loadRecognisedLines("highlight");
    Canvas canvas;
    canvas.ink(lines);
    // Lines come bottom up: [2] is "Plain text starts the page. The second", [1] "sentence is highlighted. ...".
    canvas.highlight(lines[2], 5, 6);
    canvas.highlight(lines[1], 0, 2);
    EXPECT_EQ(selectedText(lines, canvas.image()), u"The second sentence is highlighted.");

    const auto bluest = bluestBackground(lines, canvas.image());
    ASSERT_TRUE(bluest);
    EXPECT_EQ(*bluest, (RGBColour { 179, 215, 255 }));
}

TEST(VisualSelectionTest, WhatALineContributes)
{
    // Words 1 to 3 of "Alpha beta gamma delta. Omega" on blue: from beta's start to the full stop.
    Canvas canvas;
    const OCRLine line = recognisedLine(u"Alpha beta gamma delta. Omega", ScreenRect(110, 210, 290, 14));
    ASSERT_EQ(line.words[3].text, u"delta.");
    OCRLine split = line;
    split.words[3] = { u"delta", line.words[3].rect, { 17, 5 } };
    canvas.fill(split.words[1].rect, kSelection);
    canvas.fill(split.words[3].rect, kSelection);
    // Gamma is not on blue, but lies between the first and last selected words.
    EXPECT_EQ(selectedText({ split }, canvas.image()), u"beta gamma delta.");

    // A word followed by a closing parenthesis and a comma takes both; followed by an emoji, not the emoji.
    Canvas second;
    OCRLine bracket = recognisedLine(u"(see note), then 😀", ScreenRect(110, 210, 190, 14), 0.9f, test::Words::None);
    bracket.words
        = { { u"note", ScreenRect(150, 210, 40, 14), { 5, 4 } }, { u"then", ScreenRect(220, 210, 40, 14), { 12, 4 } } };
    second.fill(bracket.words[0].rect, kSelection);
    EXPECT_EQ(selectedText({ bracket }, second.image()), u"note),");
    Canvas third;
    OCRLine emoji = recognisedLine(u"then😀", ScreenRect(110, 210, 60, 14), 0.9f, test::Words::None);
    emoji.words = { { u"then", ScreenRect(110, 210, 40, 14), { 0, 4 } } };
    third.fill(emoji.words[0].rect, kSelection);
    EXPECT_EQ(selectedText({ emoji }, third.image()), u"then");

    // A line without word boxes on blue contributes its whole text; lines read top down.
    Canvas fourth;
    const OCRLine lower = recognisedLine(u"lower line", ScreenRect(110, 260, 100, 14), 0.9f, test::Words::None);
    const OCRLine upper = recognisedLine(u"upper line", ScreenRect(110, 230, 100, 14), 0.9f, test::Words::None);
    fourth.fill(lower.rect, kSelection);
    fourth.fill(upper.rect, kSelection);
    EXPECT_EQ(selectedText({ lower, upper }, fourth.image()), u"upper line lower line");
    EXPECT_FALSE(selectedText({ lower, upper }, Canvas().image()));
}

TEST(VisualSelectionTest, InvalidRangesFallBackToTheWords)
{
    Canvas canvas;
    const OCRLine line = recognisedLine(u"one two", ScreenRect(110, 210, 70, 14));
    canvas.fill(line.rect, kSelection);
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct
    {
        std::size_t word;
        Utf16Range range;
    } cases[] = { { 1, { kNotFound, 3 } }, { 0, { kMin, 3 } }, { 0, { -1, 3 } }, { 0, { 8, 3 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.word << ": " << c.range.location);
        OCRLine odd = line;
        odd.words[c.word].utf16Range = c.range;
        EXPECT_EQ(selectedText({ odd }, canvas.image()), u"one two");
    }
}

TEST(VisualSelectionTest, InconsistentImagesHaveNoHighlight)
{
    const OCRLine line = recognisedLine(u"one two", ScreenRect(110, 210, 70, 14));
    Canvas canvas;
    canvas.fill(line.rect, kSelection);
    PixelBuffer truncated = canvas.image();
    truncated.bytes.resize(truncated.bytes.size() / 2);
    PixelBuffer nanArea = canvas.image();
    nanArea.area = ScreenRect(std::numeric_limits<double>::quiet_NaN(), 200, 400, 80);
    PixelBuffer flat = canvas.image();
    flat.area = ScreenRect(100, 200, 400, 0);
    for (const PixelBuffer* image : { &truncated, &nanArea, &flat }) {
        EXPECT_FALSE(selectedText({ line }, *image));
        EXPECT_FALSE(bluestBackground({ line }, *image));
        EXPECT_FALSE(background(line.rect, *image));
    }
    // A word box that is not finite has no background; the rest of the line is still read.
    OCRLine odd = line;
    odd.words[0].rect = ScreenRect(std::numeric_limits<double>::infinity(), 210, 10, 14);
    EXPECT_EQ(selectedText({ odd }, canvas.image()), u"two");
}

TEST(VisualSelectionTest, BluestBackgroundAndPages)
{
    Canvas canvas;
    OCRLine line = recognisedLine(u"pale deep", ScreenRect(110, 210, 90, 14));
    canvas.fill(line.words[0].rect, { 200, 220, 240 });
    canvas.fill(line.words[1].rect, { 150, 180, 230 });
    EXPECT_EQ(bluestBackground({ line }, canvas.image()), (RGBColour { 150, 180, 230 }));
    EXPECT_FALSE(
        bluestBackground({ recognisedLine(u"x", ScreenRect(0, 0, 5, 5), 1, test::Words::None) }, canvas.image()));

    const OCRLine inside = recognisedLine(u"in", ScreenRect(0, 0, 20, 10)); // centre (10, 5)
    const OCRLine onRightEdge = recognisedLine(u"edge", ScreenRect(90, 0, 20, 10)); // centre (100, 5)
    const OCRLine onLeftEdge = recognisedLine(u"left", ScreenRect(190, 0, 20, 10)); // centre (200, 5)
    const std::vector<ScreenRect> pages { ScreenRect(0, 0, 100, 100), ScreenRect(200, 0, 100, 100) };
    EXPECT_EQ(onPages({ inside, onRightEdge, onLeftEdge }, pages), (std::vector<OCRLine> { inside, onLeftEdge }));
    EXPECT_TRUE(onPages({ inside }, {}).empty());
}

TEST(VisualSelectionTest, TrailingPunctuation)
{
    EXPECT_EQ(trailingPunctuationEnd(u"word), next", 4), 6);
    EXPECT_EQ(trailingPunctuationEnd(u"cost$ 5", 4), 5);
    EXPECT_EQ(trailingPunctuationEnd(u"end. ", 3), 4);
    EXPECT_EQ(trailingPunctuationEnd(u"end😀", 3), 3);
    EXPECT_EQ(trailingPunctuationEnd(u"end", 3), 3);
    EXPECT_EQ(trailingPunctuationEnd(u"end", -1), -1);
}
