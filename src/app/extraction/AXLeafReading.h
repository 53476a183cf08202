#pragma once

#include "Geometry.h"
#include "common/CancellationFlag.h"
#include "extraction/AXCursorResult.h"
#include "extraction/AXLeafWalk.h"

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

// Lines of a page from the pointed one on that a quick read splits: the page's paragraphs are found
// with a request per line, and the pointed paragraph is what must be read before the first sound.
inline constexpr std::size_t kQuickLines = 8;

// Elements a quick read of a sheet visits after the pointed cell, which reads on to the end of the
// pointed row only: the first sound needs no more. A sheet's screenful of rows holds hundreds of
// cells, mostly empty, and asking for a batch of rows asks for all their cells; the full read,
// which starts beside the first sound, gives the rows below.
inline constexpr std::int64_t kQuickSheetNodes = 60;

// The blocks of a reading that starts `offset` UTF-16 units into the pointed leaf's text and runs on
// through `following`; blocks without text are left out. Throws TaskCancelled before each leaf's
// lines are asked for once `cancelled` is set.
std::vector<ReadingBlock> blocksFrom(const Leaf& pointed, std::int64_t offset, const std::vector<Leaf>& following,
    const CancellationFlag& cancelled = {});

// The leaf with its text cut after `lines` lines (each ended by a line break) from the one that holds
// `offset` on; the leaf itself when it holds no more.
Leaf firstLines(const Leaf& leaf, std::int64_t offset, std::size_t lines);

// `hit` is the element under the pointer, `chain` the hit and its ancestors (innermost first), `root`
// the content root chosen for that chain. Absent when no leaf lies under the pointer or nothing
// readable follows it.
std::optional<AXCursorResult> readLeaves(AccessibilityExtractor& extractor, const AXElement& hit,
    const std::vector<AXElement>& chain, const AXElement& root, ScreenPoint point);

// A text area that holds text but cannot tell which character lies at a point (Qt 5's plain-text
// views answer none, and place every paragraph on the view's first line): read from the pointed
// word when its boxes settle it (readFromParagraphBoxes), else as one leaf from its first
// character, known to the line, with a refinement hint that lets the pointed word be found on the
// view's image. For a view that named no character at the pointer; absent unless the
// pointer lies inside the view's frame and the view holds text that is not only white space.
// The text of such a view from the pointed word on, when the view's character boxes place the
// pointer on one character beyond doubt (see AXParagraphBoxes) and the words from it on stand
// nowhere else in `text`, the view's text read from its start; absent otherwise, with a trace line
// saying why. `frame` is the view's.
std::optional<AXCursorResult> readFromParagraphBoxes(AccessibilityExtractor& extractor, const AXElement& view,
    const ScreenRect& frame, const std::u16string& text, ScreenPoint point);

std::optional<AXCursorResult> readViewAsLeaf(
    AccessibilityExtractor& extractor, const AXElement& view, ScreenPoint point);

} // namespace AXLeafReading
} // namespace sayloft
