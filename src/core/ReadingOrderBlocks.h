#pragma once

#include "ReadingOrderLayout.h"

#include <vector>

namespace sayloft::ReadingOrderEngine {

// Block grouping and reading order. Pure functions.

// Gathers lines of similar height that sit under one another with a shared horizontal extent
// (a column of text, a sidebar) into text blocks, each with its lines sorted by top edge, then
// left edge. The blocks come out in the order their first line appears in the input.
std::vector<Block> groupIntoBlocks(std::vector<Line> lines);

// Puts blocks into reading order: columns where a clear vertical gutter runs through them, bands
// where a horizontal gap does, recursively; top-left order where neither cut is possible.
std::vector<Block> xyCutOrder(std::vector<Block> blocks);

} // namespace sayloft::ReadingOrderEngine
