#include "ReadingOrderBlocks.h"

#include <algorithm>
#include <numeric>

namespace sayloft::ReadingOrderEngine {

namespace {

std::size_t representative(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

bool belongTogether(const ScreenRect& a, const ScreenRect& b, double gap)
{
    const double hmin = std::max(std::min(a.height(), b.height()), 1.0);
    const double hmax = std::max(a.height(), b.height());
    return gap >= -0.5 * hmin && hmax / hmin < 1.6 && a.horizontalOverlap(b) >= 0.5 * std::min(a.width(), b.width());
}

bool byTopThenLeft(const ScreenRect& a, const ScreenRect& b)
{
    if (a.minY() != b.minY()) {
        return a.minY() < b.minY();
    }
    return a.minX() < b.minX();
}

using Group = std::vector<std::size_t>;
using Extent = std::pair<double, double> (*)(const ScreenRect&);

// Splits blocks, sorted stably by where their extent starts, into runs: a block opens a new run when
// it starts at or beyond the furthest end so far plus the margin.
std::vector<Group> sweep(const std::vector<Block>& blocks, Group sorted, Extent extent, double margin)
{
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](std::size_t a, std::size_t b) { return extent(blocks[a].rect).first < extent(blocks[b].rect).first; });
    std::vector<Group> parts { { sorted.front() } };
    double reach = extent(blocks[sorted.front()].rect).second;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        const auto [start, end] = extent(blocks[sorted[k]].rect);
        if (start >= reach + margin) {
            parts.push_back({});
        }
        parts.back().push_back(sorted[k]);
        reach = std::max(reach, end);
    }
    return parts;
}

// The XY cut over indices into `blocks`, with each block's line height worked out once.
void cut(const std::vector<Block>& blocks, const std::vector<double>& heights, const Group& group, Group& out)
{
    if (group.size() < 2) {
        out.insert(out.end(), group.begin(), group.end());
        return;
    }
    std::vector<double> groupHeights;
    groupHeights.reserve(group.size());
    for (std::size_t index : group) {
        groupHeights.push_back(heights[index]);
    }
    const double m = median(std::move(groupHeights));
    const auto rect = [&](std::size_t index) -> const ScreenRect& { return blocks[index].rect; };
    // Columns need a clear gutter after everything so far; a band may start slightly above the bottom.
    const auto horizontal = [](const ScreenRect& r) { return std::pair { r.minX(), r.maxX() }; };
    const auto vertical = [](const ScreenRect& r) { return std::pair { r.minY(), r.maxY() }; };
    for (const auto& [extent, margin] : { std::pair { +horizontal, 0.4 * m }, std::pair { +vertical, -0.2 * m } }) {
        const std::vector<Group> parts = sweep(blocks, group, extent, margin);
        if (parts.size() >= 2) {
            for (const Group& part : parts) {
                cut(blocks, heights, part, out);
            }
            return;
        }
    }

    Group sorted = group;
    std::stable_sort(
        sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return byTopThenLeft(rect(a), rect(b)); });
    out.insert(out.end(), sorted.begin(), sorted.end());
}

} // namespace

std::vector<Block> groupIntoBlocks(std::vector<Line> lines)
{
    std::vector<std::size_t> parent(lines.size());
    std::iota(parent.begin(), parent.end(), std::size_t { 0 });
    std::vector<std::size_t> order = parent;
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return lines[a].rect.minY() < lines[b].rect.minY(); });

    for (std::size_t a = 0; a < order.size(); ++a) {
        const ScreenRect& top = lines[order[a]].rect;
        for (std::size_t b = a + 1; b < order.size(); ++b) {
            const ScreenRect& below = lines[order[b]].rect;
            const double gap = below.minY() - top.maxY();
            if (gap > 2.2 * std::max(top.height(), below.height())) {
                break;
            }
            if (belongTogether(top, below, gap)) {
                const std::size_t upper = representative(parent, order[a]);
                const std::size_t lower = representative(parent, order[b]);
                if (upper != lower) {
                    parent[lower] = upper;
                }
            }
        }
    }

    // One block per group, in the order each group's first line appears in the input.
    std::vector<std::size_t> blockOf(lines.size(), lines.size());
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t root = representative(parent, i);
        if (blockOf[root] == lines.size()) {
            blockOf[root] = blocks.size();
            blocks.emplace_back();
        }
        blocks[blockOf[root]].lines.push_back(std::move(lines[i]));
    }
    for (Block& block : blocks) {
        std::stable_sort(block.lines.begin(), block.lines.end(),
            [](const Line& a, const Line& b) { return byTopThenLeft(a.rect, b.rect); });
        block.rect = unitedRect(block.lines);
    }
    return blocks;
}

std::vector<Block> xyCutOrder(std::vector<Block> blocks)
{
    std::vector<double> heights;
    heights.reserve(blocks.size());
    for (const Block& block : blocks) {
        heights.push_back(block.lineHeight());
    }
    Group all(blocks.size());
    std::iota(all.begin(), all.end(), std::size_t { 0 });
    Group order;
    order.reserve(blocks.size());
    cut(blocks, heights, all, order);
    std::vector<Block> ordered;
    ordered.reserve(blocks.size());
    for (std::size_t index : order) {
        ordered.push_back(std::move(blocks[index]));
    }
    return ordered;
}

} // namespace sayloft::ReadingOrderEngine
