#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiRequests.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sayloft::atspi {

// The object, the unit and the offset of a node's text: an object's own, or a run's part of
// its owner's text.
struct TextTarget
{
    AXNodeId node = 0;
    AtSpiRef ref;
    int timeout = 0;
    AtSpiOffsetUnit unit = AtSpiOffsetUnit::CodePoint;
    const Node* run = nullptr;
};

// Questions about an object's text that take or give offsets: the selection, the visible range,
// the text or bounds of a range, the range at a point, lines. Offsets cross between the
// application's unit and UTF-16 here. Lives for one call of the back end.
class AtSpiTextQueries
{
public:
    explicit AtSpiTextQueries(Backend& backend)
        : m(backend)
    {
    }

    // AXSelectedText (`wantText`) or AXSelectedTextRange.
    AXResult<AXValue> selection(Request& r, bool wantText);
    AXResult<AXValue> visibleRange(Request& r);

    AXResult<AXValue> stringForRange(const TextTarget& t, Utf16Range range);
    AXResult<AXValue> boundsForRange(const TextTarget& t, Utf16Range range);
    AXResult<AXValue> rangeForPosition(const TextTarget& t, ScreenPoint point);
    // The application offset of the character drawn at a point, -1 when none is: the toolkit's own
    // answer when its character is drawn there, else one found from the character boxes. Evince
    // answers from where its pages stood before the view was scrolled, and its boxes are right.
    // `searchWhenNone`: also search the boxes when the toolkit names no character (a text chosen by
    // its place on screen must have one). A named offset past the text's end is no character: the
    // boxes are searched then too.
    int offsetDrawnAt(const TextTarget& t, ScreenPoint point, bool searchWhenNone);
    // AXLineForIndex or AXRangeForLine.
    AXResult<AXValue> lineQuery(const TextTarget& t, std::string_view name, const AXValue& parameter);

private:
    // The application offset of the character at a point, for a toolkit that does not answer that
    // question: found from character boxes within the request's time-out. Nothing when it cannot be.
    // `count` is the text's character count when it was just told.
    std::optional<int> offsetFromBoxes(const TextTarget& t, ScreenPoint point, std::optional<int> count = std::nullopt);
    // Whether the character at an application offset is drawn at (or right beside) a point;
    // `drawnWithoutBox` when the toolkit gives it no box, which cannot be told.
    bool isDrawnAt(const TextTarget& t, int offset, ScreenPoint point, bool drawnWithoutBox = true);
    // Application offsets of a UTF-16 range of the node's text.
    AXResult<std::pair<std::int64_t, std::int64_t>> unitRange(const TextTarget& t, Utf16Range range);
    // Lines as the application lays them out, counted from the start: (start, end) in its unit.
    std::vector<std::pair<int, int>> lines(const TextTarget& t, int untilOffset, int untilLine);

    Backend& m;
};

} // namespace sayloft::atspi
