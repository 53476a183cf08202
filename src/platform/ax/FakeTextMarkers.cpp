/*
 * Writes and reads the marker data of a fake text and answers the marker queries with it. Markers
 * carry the element's index and offsets as text, written by markerData() and rangeMarkerData() and
 * read back by markerNumbers(); markerAnswer() checks that each marker belongs to this element and
 * lies within the text before building a range or cutting a string.
 */
#include "FakeTextMarkers.h"

#include "FakeTextGrid.h"
#include "UTF16Text.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace sayloft::fakeax {

namespace {

// The numbers of a marker's data ("node:offset" or "node:start:end").
std::vector<std::int64_t> markerNumbers(const AXValue& value)
{
    // Anything that is not a marker, or data with a non-number or a separator other than ':',
    // reads as no numbers, which markerAnswer() refuses; e.g. "4:2:7" gives 4, 2, 7.
    const auto* marker = value.as<AXMarker>();
    if (!marker) {
        return {};
    }
    std::vector<std::int64_t> out;
    std::string_view rest = marker->data;
    while (!rest.empty()) {
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (ec != std::errc()) {
            return {};
        }
        out.push_back(n);
        rest.remove_prefix(end - rest.data());
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return {};
            }
            rest.remove_prefix(1);
        }
    }
    return out;
}

} // namespace

std::string markerData(std::size_t node, std::int64_t offset)
{
    return std::to_string(node) + ":" + std::to_string(offset);
}

std::string rangeMarkerData(std::size_t node, std::int64_t start, std::int64_t end)
{
    return std::to_string(node) + ":" + std::to_string(start) + ":" + std::to_string(end);
}

AXResult<AXValue> markerAnswer(const TextModel& text, std::size_t node, std::string_view name, const AXValue& parameter)
{
    const auto length = UTF16Text::length(text.content);
    // A marker belongs here when it has the expected count of numbers, the first is this node's
    // index and every offset lies from 0 to the text's length.
    const auto own = [&](const std::vector<std::int64_t>& n, std::size_t count) {
        return n.size() == count && n[0] == static_cast<std::int64_t>(node)
            && std::all_of(n.begin() + 1, n.end(), [&](std::int64_t v) { return v >= 0 && v <= length; });
    };
    if (name == "AXTextMarkerForPosition" && text.grid) {
        const auto* point = parameter.as<ScreenPoint>();
        if (!point) {
            return AXError::IllegalArgument;
        }
        auto range = rangeForPosition(text, *point);
        if (!range.ok()) {
            return range;
        }
        // The marker is the place where the character at the point starts.
        return AXValue(AXMarker { markerData(node, range.value().as<Utf16Range>()->location) });
    }
    if (name == "AXTextMarkerRangeForTextMarkers" || name == "AXTextMarkerRangeForUnorderedTextMarkers") {
        const auto* list = parameter.as<AXValue::List>();
        if (!list || list->size() != 2) {
            return AXError::IllegalArgument;
        }
        const auto a = markerNumbers((*list)[0]);
        const auto b = markerNumbers((*list)[1]);
        if (!own(a, 2) || !own(b, 2)) {
            return AXError::IllegalArgument;
        }
        auto start = a[1];
        auto end = b[1];
        // The ordered query refuses a start after the end; the unordered one swaps them, so
        // markers at 7 and 2 give the range from 2 to 7.
        if (start > end) {
            if (name == "AXTextMarkerRangeForTextMarkers") {
                return AXError::IllegalArgument;
            }
            std::swap(start, end);
        }
        return AXValue(AXMarker { rangeMarkerData(node, start, end) });
    }
    if (name == "AXStringForTextMarkerRange") {
        const auto r = markerNumbers(parameter);
        // A range marker must run forward; e.g. "4:2:7" on element 4 gives the five units from
        // offset 2.
        if (!own(r, 3) || r[1] > r[2]) {
            return AXError::IllegalArgument;
        }
        return AXValue(text.content.substr(static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2] - r[1])));
    }
    return AXError::NoValue;
}

} // namespace sayloft::fakeax
