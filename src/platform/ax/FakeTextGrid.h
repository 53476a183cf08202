#pragma once

#include "AXError.h"
#include "AXValue.h"
#include "FakeAccessibilityTree.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the characters of a fake text sit when the fixture gives it a character grid: one line per
// line break, one cell per code point. Answers the text queries that need positions on screen.
namespace sayloft::fakeax {

// Where each UTF-16 unit of a text sits on its character grid: its line and, counting code
// points, its column. A line ends with its line break.
struct Layout
{
    std::vector<std::int64_t> line;
    std::vector<std::int64_t> column;
    std::vector<std::int64_t> lineStart; // first unit of each line
};

Layout layOut(const std::u16string& text);

// The character at a point of a text with a grid, as AXRangeForPosition answers it.
AXResult<AXValue> rangeForPosition(const TextModel& text, ScreenPoint point);
// The screen bounds of a range of a text with a grid, as AXBoundsForRange answers them.
AXResult<AXValue> boundsForRange(const TextModel& text, const Utf16Range& range);

} // namespace sayloft::fakeax
