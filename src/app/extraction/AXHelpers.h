#pragma once

#include "Geometry.h"
#include "UTF16Text.h"
#include "ax/AXElement.h"
#include "ax/AXValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// The one way the extraction reads another application's elements. Each helper turns a failed
// request, a missing attribute and a value of the wrong kind alike into an empty result (absent,
// an empty collection or false); none throws, logs or keeps state. Each reading helper is one
// request to the other application (isSecure makes two, the unboxing helpers none) and blocks
// until it answers or the element's messaging time-out passes: call them on an extractor's worker
// thread only. Text is UTF-16 as the application reported it, untrimmed; rectangles are in global
// top-left screen points, unchanged.
namespace AX {

std::optional<std::u16string> string(const AXElement& element, std::string_view attribute);
// A number attribute as a whole number (fraction dropped, held within int64, NaN as 0).
std::optional<std::int64_t> integer(const AXElement& element, std::string_view attribute);
std::optional<AXElement> element(const AXElement& element, std::string_view attribute);
// "AXChildren", keeping only the entries that are elements, in order.
std::vector<AXElement> children(const AXElement& element);
// "AXSubrole", or failing that "AXRole", is exactly "AXSecureTextField".
bool isSecure(const AXElement& element);
std::set<std::string> attributeNames(const AXElement& element);
std::set<std::string> parameterizedNames(const AXElement& element);
// Several attributes in one request; attributes that could not be read are left out, and a name
// asked twice keeps the later value.
std::map<std::string, AXValue> multiple(const AXElement& element, const std::vector<std::string>& attributes);
// multiple() of each element, the elements asked for together.
std::vector<std::map<std::string, AXValue>> multipleOfEach(
    const std::vector<AXElement>& elements, const std::vector<std::string>& attributes);
// The value under a name of a multiple() answer, or null.
const AXValue* find(const std::map<std::string, AXValue>& values, std::string_view attribute);

// Unboxing raw values; a null pointer or a failed result counts as absent. A range whose location
// is kNotFound is returned as it is.
std::optional<std::u16string> string(const AXValue* value);
std::optional<std::u16string> string(const AXResult<AXValue>& result);
// A number as a whole number, as integer() above.
std::optional<std::int64_t> integer(const AXValue* value);
// The entries of a list value that are elements, in order; empty for anything but a list.
std::vector<AXElement> elements(const AXValue* value);
std::vector<AXElement> elements(const AXResult<AXValue>& result);
std::optional<Utf16Range> range(const AXValue* value);
std::optional<Utf16Range> range(const AXResult<AXValue>& result);
std::optional<ScreenRect> rect(const AXValue* value);
std::optional<ScreenRect> rect(const AXResult<AXValue>& result);
// A frame from a point and a size; absent unless both are of their kinds and the width and the
// height are both greater than 0.
std::optional<ScreenRect> frame(const AXValue* position, const AXValue* size);
// "AXPosition" and "AXSize" read in one request.
std::optional<ScreenRect> frame(const AXElement& element);

} // namespace AX
} // namespace sayloft
