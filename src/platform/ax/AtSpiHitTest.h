#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiRequests.h"

namespace sayloft {
class Clock;
}

namespace sayloft::atspi {

// The element at a point of the screen: the application's window on top there, the deepest
// object under the point, and the text run or cell name under it. Lives for one call of the back
// end.
class AtSpiHitTest
{
public:
    explicit AtSpiHitTest(Backend& backend)
        : m(backend)
    {
    }

    AXResult<AXElement> hitApplication(AXNodeId app, const Node& n, ScreenPoint point);
    // The deepest object under a point below `from`, one level per round trip. CannotComplete when
    // the application stops answering on the way: the object reached then is not the one under the
    // point. Where the toolkit's answers end at a group that offers no text, the elements beside it
    // whose frames hold the point are searched too, and the first that leads to a text is taken.
    AXResult<AXNodeId> descend(AXNodeId from, ScreenPoint point);
    // Below the deepest object: the text run or the cell's name under the point; when the object's
    // text has no character drawn there and `siblingInText`, the run of the sibling (or of itself)
    // whose text is drawn there.
    AXNodeId intoText(AXNodeId hit, ScreenPoint point, bool siblingInText = true);

private:
    // descend() without looking beside an empty group, within `deadline` on `clock`.
    AXResult<AXNodeId> descendFrom(AXNodeId from, ScreenPoint point, const Clock& clock, double deadline);
    // A group that offers no text of its own.
    bool isEmptyGroup(AXNodeId node);
    // An element the extraction reads text from: a text, a cell or a table; with `orItsParent`, also
    // a child of one.
    bool showsText(AXNodeId node, bool orItsParent = true);
    // The sibling of an object whose text has a character at the point, among the first ones.
    std::optional<AXNodeId> siblingTextAt(AXNodeId hit, ScreenPoint point);
    // The child of `parent` whose text is drawn at the point, among its first ones; `placed` tells
    // how to ask about positions.
    std::optional<AXNodeId> childTextAt(AXNodeId parent, AXNodeId placed, ScreenPoint point);

    Backend& m;
};

} // namespace sayloft::atspi
