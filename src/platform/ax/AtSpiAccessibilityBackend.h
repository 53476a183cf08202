#pragma once

#include "AccessibilityBackend.h"

#include <cstdint>
#include <memory>

namespace sayloft {

namespace atspi {
struct Backend;
}

// The Linux back end: reads other applications through the AT-SPI 2 protocol on the accessibility
// bus. Each calling thread gets its own bus connection, so an extractor waiting for a hung
// application never delays another; every request waits at most the element's messaging time-out
// (else the application's, else kDefaultMessagingTimeout). Roles, text, selection, extents,
// children, tables and document attributes are mapped onto the attribute names the extraction
// asks for; text offsets are converted between the application's unit and UTF-16. What AT-SPI
// cannot answer (text markers, "AXManualAccessibility") answers NotImplemented or
// AttributeUnsupported. When the accessibility bus goes away and comes back (its launcher
// restarted), the next applicationElement() forgets the old bus's elements and reads from the new
// one. Created once by main() and shared by the extractors; any thread.
class AtSpiAccessibilityBackend final : public AccessibilityBackend
{
public:
    // Messages and round trips (batches of messages waited for together) sent so far.
    struct Statistics
    {
        std::uint64_t messages = 0;
        std::uint64_t roundTrips = 0;
    };

    AtSpiAccessibilityBackend();
    ~AtSpiAccessibilityBackend() override;

    // Whether the accessibility bus can be reached now (blocks for at most about 2 s).
    bool isAvailable();
    Statistics statistics() const;
    void resetStatistics();

    AXElement applicationElement(std::int32_t pid) override;
    // The registry's applications and their windows' states in two round trips.
    AXResult<std::int32_t> focusedApplicationPid() override;
    AXResult<AXValue> attribute(AXNodeId node, std::string_view name) override;
    AXResult<std::vector<AXResult<AXValue>>> attributes(AXNodeId node, const std::vector<std::string>& names) override;
    // In one round trip for the objects' facts (and one for the identities not yet known).
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> attributesOfEach(
        const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names) override;
    AXResult<std::vector<std::string>> attributeNames(AXNodeId node) override;
    AXResult<std::vector<std::string>> parameterizedAttributeNames(AXNodeId node) override;
    AXResult<AXValue> parameterizedAttribute(AXNodeId node, std::string_view name, const AXValue& parameter) override;
    AXError setAttribute(AXNodeId node, std::string_view name, const AXValue& value) override;
    AXError performAction(AXNodeId node, std::string_view action) override;
    AXError scrollToPoint(AXNodeId node, ScreenPoint topLeft) override;
    AXResult<AXElement> elementAtPosition(AXNodeId node, ScreenPoint point) override;
    AXResult<std::int32_t> pid(AXNodeId node) override;
    void setMessagingTimeout(AXNodeId node, double seconds) override;
    // The registry's applications and their windows' states in two round trips, and one for each
    // shown application's process.
    AXResult<std::vector<std::int32_t>> shownApplicationPids() override;

private:
    std::unique_ptr<atspi::Backend> m; // the node table, the caches and the bus
};

} // namespace sayloft
