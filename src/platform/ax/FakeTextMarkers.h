#pragma once

#include "AXError.h"
#include "AXValue.h"
#include "FakeAccessibilityTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text markers of a fake text that offers them. Opaque to callers; here a marker's data is
// its element's index and UTF-16 offsets, "node:offset" for a place and "node:start:end" for a
// range, so a marker of another element is told apart and refused.
namespace sayloft::fakeax {

// The data of the marker at `offset` of the text of element `node`.
std::string markerData(std::size_t node, std::int64_t offset);
// The data of the marker range from `start` to `end` of the text of element `node`.
std::string rangeMarkerData(std::size_t node, std::int64_t start, std::int64_t end);

// The marker queries of element `node`'s text: "AXTextMarkerForPosition" (with a grid),
// "AXTextMarkerRangeForTextMarkers", "AXTextMarkerRangeForUnorderedTextMarkers" and
// "AXStringForTextMarkerRange"; IllegalArgument for a marker of another element or out of the
// text, NoValue for any other name.
AXResult<AXValue> markerAnswer(
    const TextModel& text, std::size_t node, std::string_view name, const AXValue& parameter);

} // namespace sayloft::fakeax
