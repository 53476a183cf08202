#pragma once

#include <optional>

namespace sayloft {

class Defaults;
class DefaultsValue;

// The listening chart's range: how many days the Home page's chart shows, kept in the standard
// defaults so that it survives a restart. The picker writes 7 or 30; anything else found there was
// written from outside and is read defensively. Main thread.
namespace ChartRange {

inline constexpr const char* kKey = "homeChartDays";
inline constexpr int kDefaultDays = 7;
inline constexpr int kMonthDays = 30;
// A year and a leap day: more would only build more bars than any window can show.
inline constexpr int kMaxDays = 366;

// The stored value as a day count: absent, negative, or not a number gives kDefaultDays; a count
// above kMaxDays is cut to it; a fractional number is cut toward zero. A stored 14 stays 14.
int fromStored(const std::optional<DefaultsValue>& stored);
int read(const Defaults& defaults);
void write(Defaults& defaults, int days);

// The picker's segment for a range: 0 for 7, 1 for 30, -1 (none selected) for any other.
int segmentOf(int days);
// The range a segment stands for.
int daysOfSegment(int segment);

} // namespace ChartRange
} // namespace sayloft
