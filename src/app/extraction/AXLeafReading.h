#pragma once

#include "extraction/AXCursorResult.h"
#include "extraction/AXLeafWalk.h"
#include "Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sayloft {

// Reads the text at the pointer from the static-text leaves of a content root: finds the pointed
// leaf and the pointed word in it, then reads on through the leaves that follow in document order
// (tables row by row), within the walk budget of the extractor's mode. Run on the extractor's
// queue; the refinement hint of its result runs its own work there too.
namespace AXLeafReading {

using Leaf = AccessibilityExtractor::Leaf;

// Leaves shorter than this (points) are single lines: without an offset, their start is known to the line.
inline constexpr double kSingleLineHeight = 30;

// The blocks of a reading that starts `offset` UTF-16 units into the pointed leaf's text and runs on
// through `following`; blocks without text are left out.
std::vector<ReadingBlock> blocksFrom(const Leaf& pointed, std::int64_t offset, const std::vector<Leaf>& following);

// `hit` is the element under the pointer, `chain` the hit and its ancestors (innermost first), `root`
// the content root chosen for that chain. Absent when no leaf lies under the pointer or nothing
// readable follows it.
std::optional<AXCursorResult> readLeaves(AccessibilityExtractor& extractor, const AXElement& hit,
    const std::vector<AXElement>& chain, const AXElement& root, ScreenPoint point);

} // namespace AXLeafReading
} // namespace sayloft
