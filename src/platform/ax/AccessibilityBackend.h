#pragma once

#include "AXElement.h"
#include "AXValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// Reads other applications' user-interface trees. Code outside this layer talks to it only
// through AXElement handles. Every request may be made from any thread, by several threads at
// once; each blocks its thread until the other application answers or the element's messaging
// time-out passes, and then fails with CannotComplete. A backend lives as long as the program and
// outlives every handle it gave out. Nodes are named by ids that only this backend understands;
// the same element always gets the same id.
class AccessibilityBackend
{
public:
    // How long a request waits for an answer when no time-out was set on its element, in seconds.
    static constexpr double kDefaultMessagingTimeout = 6.0;
    // A table with more cells than this ("AXRowCount" times "AXColumnCount") is large, as a
    // spreadsheet's million rows are: its "AXChildren" and "AXRows" list only the rows on screen,
    // each of them only the cells on screen, and its column headers are those of the columns on
    // screen, so that no request makes the application build more than a screenful of cells.
    static constexpr std::int64_t kMaxListedTableCells = 10000;
    // Whether a table of `rows` by `columns` has more cells than that.
    static constexpr bool isLargeTable(std::int64_t rows, std::int64_t columns)
    {
        return rows > 0 && columns > 0 && rows > kMaxListedTableCells / columns;
    }

    AccessibilityBackend() = default;
    virtual ~AccessibilityBackend() = default;
    AccessibilityBackend(const AccessibilityBackend&) = delete;
    AccessibilityBackend& operator=(const AccessibilityBackend&) = delete;

    // The element of the application with this process id. Never fails: requests to it fail
    // when no such application answers.
    virtual AXElement applicationElement(std::int32_t pid) = 0;

    // The process of the application that has the keyboard, as the accessibility layer tells it:
    // the one with a top-level window in the active state, and when several say so (one of them
    // late to tell it lost the keyboard), the one whose objects most recently gained the focus.
    // NoValue when no application has an active window; NotImplemented unless the backend can tell.
    // Blocks for a few round trips, each bounded by about a second.
    virtual AXResult<std::int32_t> focusedApplicationPid();

    // The requests behind AXElement; see there for their contracts.
    virtual AXResult<AXValue> attribute(AXNodeId node, std::string_view name) = 0;
    virtual AXResult<std::vector<AXResult<AXValue>>> attributes(AXNodeId node, const std::vector<std::string>& names)
        = 0;
    // The same attributes of several nodes, one answer per node in order, each as attributes()
    // gives it. Asks node by node unless the backend can ask for them together.
    virtual std::vector<AXResult<std::vector<AXResult<AXValue>>>> attributesOfEach(
        const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names);
    virtual AXResult<std::vector<std::string>> attributeNames(AXNodeId node) = 0;
    virtual AXResult<std::vector<std::string>> parameterizedAttributeNames(AXNodeId node) = 0;
    virtual AXResult<AXValue> parameterizedAttribute(AXNodeId node, std::string_view name, const AXValue& parameter)
        = 0;
    virtual AXError setAttribute(AXNodeId node, std::string_view name, const AXValue& value) = 0;
    // NotImplemented unless the backend can act on elements.
    virtual AXError performAction(AXNodeId node, std::string_view action);
    // NotImplemented unless the backend can scroll an element to a place on screen.
    virtual AXError scrollToPoint(AXNodeId node, ScreenPoint topLeft);
    virtual AXResult<AXElement> elementAtPosition(AXNodeId node, ScreenPoint point) = 0;
    virtual AXResult<std::int32_t> pid(AXNodeId node) = 0;
    // Seconds; 0 or less restores the default.
    virtual void setMessagingTimeout(AXNodeId node, double seconds) = 0;

    // The processes of the applications with a top-level window on screen (in the showing or
    // visible state, neither minimised nor defunct), each once, in the order the accessibility layer
    // lists them; empty when none is. For a desktop that tells no application the keyboard.
    // NotImplemented unless the backend can tell. Blocks for a few round trips, each bounded by
    // about a second.
    virtual AXResult<std::vector<std::int32_t>> shownApplicationPids();
};

} // namespace sayloft
