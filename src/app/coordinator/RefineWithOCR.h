#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace sayloft {

struct AnchorRefinementHint;

namespace TextLookup {

// A reading start found on screen: the blocks from the pointed word on and how exactly that word is known.
struct RefinedStart
{
    std::vector<ReadingBlock> blocks;
    AnchorPrecision precision = AnchorPrecision::Word;
};

inline constexpr double kStripHalfHeight = 30; // points of the strip above and below the pointer
inline constexpr double kStripMargin = 4; // points the strip reaches beyond the leaf on each side
inline constexpr std::size_t kWordRunLength = 5; // words taken from the pointed one on
inline constexpr int kMinimumRunWords = 3; // words that must still match near the end of the leaf

// The strip around the pointer that is recognised for a leaf: the leaf's width plus 4 points on
// each side, 30 points above and below the pointer.
ScreenRect refinementStrip(const ScreenRect& leafFrame, ScreenPoint pointer);
// The line under the pointer: the nearest line vertically (the first of equals), when nearer
// than its height, or than 8 points for a line no higher than that; absent when none is.
std::optional<std::size_t> lineUnderPointer(const std::vector<OCRLine>& lines, ScreenPoint pointer);

// Sharpens the start of an accessibility reading whose pointed word is not known: recognises a
// thin strip around the pointer quickly, takes up to five words from the pointed one on, finds
// them once in the leaf's text and asks the hint for the blocks from the resolved start, through
// the services' recognition and selection extractor (for its trace). Nothing (with a trace line)
// when the words cannot be placed. Throws the errors of the capture and the recognition, and
// TaskCancelled when the services' owner is gone. Main thread.
QCoro::Task<std::optional<RefinedStart>> refineWithOCR(
    AnchorRefinementHint hint, TargetWindow window, ScreenPoint pointer, Services services);

} // namespace TextLookup
} // namespace sayloft
