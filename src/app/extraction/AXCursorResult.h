#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Lets the coordinator refine a coarsely known start with on-device recognition: it finds the
// pointed word in `leafText` on a window image and asks for the blocks from that word on.
struct AnchorRefinementHint
{
    // The whole text of the pointed leaf (an "AXStaticText" element), as read.
    std::u16string leafText;
    // That leaf's frame in global top-left screen points.
    ScreenRect leafFrame;
    // Given a UTF-16 offset into leafText, the blocks of a reading that starts there: the rest of
    // the leaf and the leaves already collected after it, cut into paragraphs. Await it on the
    // main thread: its accessibility requests run on the extractor's worker thread. It may be
    // called after the extraction has returned; once the extractor is gone it gives no blocks.
    std::function<QCoro::Task<std::vector<ReadingBlock>>(std::int64_t offset)> blocksFromLeafOffset;
    // Given UTF-16 offsets into leafText, the box on screen (global top-left points) of the
    // character at each, as the application tells it; absent where it tells none. Awaited as above;
    // once the extractor is gone every box is absent. May be empty: then no box is known.
    std::function<QCoro::Task<std::vector<std::optional<ScreenRect>>>(std::vector<std::int64_t> offsets)>
        characterBoxes;
};

// The result of reading at the pointer through the accessibility layer.
struct AXCursorResult
{
    // Which reader produced a result.
    static constexpr std::string_view kTextView = "text-view";
    static constexpr std::string_view kLeafWalk = "leaf-walk";
    static constexpr std::string_view kTable = "table";

    std::vector<ReadingBlock> blocks; // from the reading start on, in reading order
    AnchorPrecision precision = AnchorPrecision::Element;
    ConfidenceCategory confidence = ConfidenceCategory::Low;
    bool truncated = false; // more text follows that this result does not hold
    std::optional<AnchorRefinementHint> refinement; // only for a leaf walk whose start is known to the line or coarser
    std::string strategy; // one of the three names above
    bool walkCut = false; // a quick walk stopped at its allowance
    // A quick walk reached the end of what a document lists, and the document may go on below its
    // window: a full read scrolls on for the rest.
    bool continuesBelowView = false;
    // Read from a terminal ("AXTerminal"), which tells accessibility of no highlight: its window's
    // own selection stands for one.
    bool isTerminal = false;
};

} // namespace sayloft
