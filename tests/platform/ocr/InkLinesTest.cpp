#include "ocr/InkLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sayloft {
namespace {

using InkLines::Line;

// A white image with black boxes (x, y, width, height) painted on it.
struct Box
{
    int x, y, width, height;
};
RgbaImage imageWith(int width, int height, const std::vector<Box>& boxes)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 255) };
    for (const Box& box : boxes) {
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                std::uint8_t* p = &image.bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
    return image;
}

// Words of `letters` 4-pixel letters 2 pixels apart on rows top..top + 10, from x on, 8 pixels between words.
void addWords(std::vector<Box>& boxes, int x, int top, const std::vector<int>& letters)
{
    for (const int count : letters) {
        for (int letter = 0; letter < count; ++letter, x += 6)
            boxes.push_back({ x, top, 4, 10 });
        x += 6;
    }
}

TEST(InkLines, LinesAndTheirWordSpacesFromTheInkAlone)
{
    std::vector<Box> boxes;
    addWords(boxes, 10, 0, { 3 }); // cut by the top edge
    addWords(boxes, 10, 20, { 3, 2 }); // ink 10..26, space 26..34, ink 34..44
    addWords(boxes, 50, 40, { 1, 1, 1 }); // ink 50..54, 62..66, 74..78
    addWords(boxes, 10, 75, { 2 }); // cut by the bottom edge
    boxes.push_back({ 190, 0, 2, 85 }); // a scroll bar's edge, top to bottom
    const std::vector<Line> lines = InkLines::lines(imageWith(200, 85, boxes));
    const std::vector<Line> expected {
        Line { 20, 30, 10, 44, { 30 } },
        Line { 40, 50, 50, 78, { 58, 70 } },
    };
    EXPECT_EQ(lines, expected);

    EXPECT_TRUE(InkLines::lines(imageWith(50, 20, {})).empty());
    EXPECT_TRUE(InkLines::lines(RgbaImage { 4, 4, {} }).empty());
}

} // namespace
} // namespace sayloft
