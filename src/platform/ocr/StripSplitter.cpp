#include "ocr/StripSplitter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace sayloft::StripSplitter {
namespace {

// Two pixels of a row up to two apart whose luminances (0 to 255) differ by more than this mark an
// edge; glyph edges, anti-aliased over a pixel or two, are such edges.
constexpr int kEdgeContrast = 24;
// An edge column in at least this share of the rows is the border of a panel or a divider line,
// not text.
constexpr double kPersistentShare = 0.9;

// A run of blank rows between two inked rows.
struct Gap
{
    int middle = 0; // the row a cut here starts the lower strip with
    int inkAbove = 0; // inked rows above the gap
};

} // namespace

std::vector<bool> blankRows(const RgbaImage& image)
{
    if (!image.isConsistent())
        return {};
    const std::size_t width = std::size_t(image.width);
    const std::size_t height = std::size_t(image.height);

    // Where each row has an edge; the first two columns have too few neighbours to tell.
    std::vector<std::uint8_t> edges(width * height, 0);
    std::vector<int> luminance(width);
    std::vector<std::uint32_t> edgeRows(width, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* pixel = &image.bytes[y * width * 4];
        for (std::size_t x = 0; x < width; ++x, pixel += 4)
            luminance[x] = int((299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2]) / 1000u);
        std::uint8_t* rowEdges = &edges[y * width];
        for (std::size_t x = 2; x < width; ++x) {
            if (std::abs(luminance[x] - luminance[x - 1]) > kEdgeContrast
                || std::abs(luminance[x] - luminance[x - 2]) > kEdgeContrast) {
                rowEdges[x] = 1;
                ++edgeRows[x];
            }
        }
    }

    std::vector<bool> persistent(width);
    for (std::size_t x = 0; x < width; ++x)
        persistent[x] = double(edgeRows[x]) >= kPersistentShare * double(height);

    std::vector<bool> blank(height, true);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* rowEdges = &edges[y * width];
        for (std::size_t x = 2; x < width; ++x) {
            if (rowEdges[x] && !persistent[x]) {
                blank[y] = false;
                break;
            }
        }
    }
    return blank;
}

std::vector<Strip> split(const RgbaImage& image, int maxStrips, int minHeight)
{
    if (image.isEmpty())
        return {};
    const int height = image.height;
    const std::vector<bool> blank = blankRows(image);
    if (int(blank.size()) != height || maxStrips <= 1)
        return { Strip { 0, height } };

    std::vector<Gap> gaps;
    int inked = 0;
    for (int y = 0; y < height;) {
        if (!blank[y]) {
            ++inked;
            ++y;
            continue;
        }
        const int start = y;
        while (y < height && blank[y])
            ++y;
        // Blank rows at the top or the bottom edge are margins, not gaps between lines.
        if (start > 0 && y < height && inked > 0)
            gaps.push_back({ start + (y - start) / 2, inked });
    }

    std::vector<int> cuts;
    int previous = 0;
    for (int k = 1; k < maxStrips; ++k) {
        const double target = double(inked) * k / maxStrips;
        const Gap* best = nullptr;
        for (const Gap& gap : gaps) {
            if (gap.middle - previous < minHeight || height - gap.middle < minHeight)
                continue;
            if (!best || std::abs(gap.inkAbove - target) < std::abs(best->inkAbove - target))
                best = &gap;
        }
        if (!best)
            break;
        cuts.push_back(best->middle);
        previous = best->middle;
    }

    std::vector<Strip> strips;
    int top = 0;
    for (int cut : cuts) {
        strips.push_back({ top, cut - top });
        top = cut;
    }
    strips.push_back({ top, height - top });
    return strips;
}

} // namespace sayloft::StripSplitter
