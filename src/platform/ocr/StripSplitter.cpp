#include "ocr/StripSplitter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace sayloft::StripSplitter {
namespace {

// Two pixels of a row up to two apart whose luminances (0 to 255) differ by more than this mark an
// edge; glyph edges, anti-aliased over a pixel or two, are such edges.
constexpr int kEdgeContrast = 24;
// An edge column in at least this share of the rows is the border of a panel or a divider line,
// not text.
constexpr double kPersistentShare = 0.9;

// A run of blank rows between two inked rows. Ink is counted in edges, which grow with the number
// and width of the glyphs, as recognition time does.
struct Gap
{
    int middle = 0; // the row a cut here starts the lower strip with, where the strips allow
    int first = 0; // the first row a cut here may start the lower strip with
    int last = 0; // the last such row
    double inkAbove = 0; // ink above the gap

    // Where a cut here falls: the middle of the gap, else the row nearest it that leaves `lowest` to
    // `highest` rows; nothing when no row of the gap does.
    std::optional<int> cut(int lowest, int highest) const
    {
        const int from = std::max(first, lowest);
        const int to = std::min(last, highest);
        if (from > to)
            return std::nullopt;
        return std::clamp(middle, from, to);
    }
};

} // namespace

std::vector<std::uint32_t> inkPerRow(const RgbaImage& image)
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
            luminance[x] = sayloft::luminance(pixel);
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

    std::vector<std::uint32_t> ink(height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* rowEdges = &edges[y * width];
        for (std::size_t x = 2; x < width; ++x)
            ink[y] += rowEdges[x] && !persistent[x];
    }
    return ink;
}

std::vector<Strip> split(const RgbaImage& image, int maxStrips, int minHeight)
{
    if (image.isEmpty())
        return {};
    const int height = image.height;
    const std::vector<std::uint32_t> ink = inkPerRow(image);
    if (int(ink.size()) != height || maxStrips <= 1)
        return { Strip { 0, height } };

    std::vector<Gap> gaps;
    double inkSoFar = 0;
    for (int y = 0; y < height;) {
        if (ink[y] > 0) {
            inkSoFar += ink[y];
            ++y;
            continue;
        }
        const int start = y;
        while (y < height && ink[y] == 0)
            ++y;
        // Blank rows at the top or the bottom edge are margins, not gaps between lines. A cut
        // leaves a blank row on each side where the gap has two, so that the padding a strip gets
        // repeats a blank row, not the edge of a glyph.
        if (start > 0 && y < height && inkSoFar > 0)
            gaps.push_back({ start + (y - start) / 2, y - start > 1 ? start + 1 : start, y - 1, inkSoFar });
    }
    const double totalInk = inkSoFar;

    std::vector<int> cuts;
    int previous = 0;
    for (int k = 1; k < maxStrips; ++k) {
        const double target = totalInk * k / maxStrips;
        const Gap* best = nullptr;
        int bestCut = 0;
        for (const Gap& gap : gaps) {
            const std::optional<int> cut = gap.cut(previous + minHeight, height - minHeight);
            if (!cut)
                continue;
            if (!best || std::abs(gap.inkAbove - target) < std::abs(best->inkAbove - target)) {
                best = &gap;
                bestCut = *cut;
            }
        }
        if (!best)
            break;
        cuts.push_back(bestCut);
        previous = bestCut;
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

StripImage stripImage(const RgbaImage& image, Strip strip, int padding)
{
    if (!image.isConsistent() || strip.height <= 0 || strip.top < 0 || strip.top + strip.height > image.height)
        return { cropped(image, 0, strip.top, image.width, strip.height), strip.top };
    const int above = strip.top > 0 ? std::max(0, padding) : 0;
    const int below = strip.top + strip.height < image.height ? std::max(0, padding) : 0;
    const std::size_t rowBytes = std::size_t(image.width) * 4;
    StripImage out { { image.width, strip.height + above + below, {} }, strip.top - above };
    out.image.bytes.reserve(rowBytes * std::size_t(out.image.height));
    auto appendRows = [&](int row, int count) {
        const auto first = image.bytes.begin() + std::ptrdiff_t(row) * std::ptrdiff_t(rowBytes);
        for (int i = 0; i < count; ++i)
            out.image.bytes.insert(out.image.bytes.end(), first, first + std::ptrdiff_t(rowBytes));
    };
    appendRows(strip.top, above);
    out.image.bytes.insert(out.image.bytes.end(),
        image.bytes.begin() + std::ptrdiff_t(strip.top) * std::ptrdiff_t(rowBytes),
        image.bytes.begin() + std::ptrdiff_t(strip.top + strip.height) * std::ptrdiff_t(rowBytes));
    appendRows(strip.top + strip.height - 1, below);
    return out;
}

} // namespace sayloft::StripSplitter
