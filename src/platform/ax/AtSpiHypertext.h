#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiRequests.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft::atspi {

// Hypertext: the text runs between the embedded objects (links, inline elements) of a text,
// what a run answers, and the selected text of a web document across its embedded objects.
// Lives for one call of the back end.
class AtSpiHypertext
{
public:
    explicit AtSpiHypertext(Backend& backend)
        : m(backend)
    {
    }

    // The children of an object with text: its runs with the embedded objects `kids` in between.
    std::vector<AXNodeId> interleave(
        Request& r, AXNodeId id, const std::u16string& text, const std::vector<AXNodeId>& kids);
    AXResult<AXValue> readRun(
        const Node& n, AXNodeId id, std::string_view name, std::optional<AXResult<ScreenRect>>& frame);
    AXResult<ScreenRect> runFrame(const Node& n);
    // The frames of several runs as runFrame gives them, those of runs of a line or a few asked for
    // in one round trip for all; a walk visits a row of cells, each with its run, at a time. Nothing
    // in the place of a run framed otherwise (by its lines' ends, or from its owner's name).
    std::vector<std::optional<AXResult<ScreenRect>>> runFrames(const std::vector<Node>& runs);
    // The selected text of a web document: the selection of each hypertext object with the
    // embedded objects inside it replaced by their own selected or whole text.
    AXResult<AXValue> webSelection(Request& r, AXNodeId id);

private:
    // A run of this many lines or more (a PDF viewer's page) is framed by frameOfLines.
    static constexpr std::int64_t kLinesFramedByEnds = 4;
    static constexpr std::size_t kMaxLineEnds = 2000; // characters asked for in that one round trip

    // The frame of a run of many lines from the boxes of its lines' first and last characters,
    // asked in one round trip: a PDF viewer answers a whole page's box by measuring each of its
    // characters, slowly. Nothing for a run of fewer lines or when a box is not told.
    std::optional<ScreenRect> frameOfLines(const Node& n, const Placement& place, int timeout);
    // The frame a run's answer to GetRangeExtents tells (to GetExtents, for a run from its owner's name).
    AXResult<ScreenRect> frameAnswered(const Node& n, const QDBusMessage& reply, const Placement& place);
    std::optional<std::u16string> selectedHypertext(
        const AtSpiRef& ref, int timeout, int depth, std::int64_t& budget, int& calls, bool selectedOnly);

    Backend& m;
};

} // namespace sayloft::atspi
