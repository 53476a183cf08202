/*
 * Turns whatever the defaults hold under kKey into a chart range in days, writes a chosen range
 * back, and maps ranges to and from the picker's two segments.
 */
#include "dashboard/home/ChartRange.h"

#include "NumberConversion.h"
#include "defaults/Defaults.h"

#include <algorithm>
#include <cmath>

namespace sayloft::ChartRange {

namespace {

int clamped(std::int64_t days)
{
    if (days < 0) {
        return kDefaultDays;
    }
    // A stored 0 stays 0. Only negatives fall back to kDefaultDays. 1000 becomes 366.
    return static_cast<int>(std::min<std::int64_t>(days, kMaxDays));
}

} // namespace

int fromStored(const std::optional<DefaultsValue>& stored)
{
    if (!stored) {
        return kDefaultDays;
    }
    if (const auto* whole = stored->get<std::int64_t>()) {
        return clamped(*whole);
    }
    if (const auto* number = stored->get<double>(); number && std::isfinite(*number)) {
        // A negative double is rejected before conversion. NaN and infinity fail the isfinite test
        // and fall through to kDefaultDays.
        return *number < 0.0 ? kDefaultDays : clamped(saturatingInt(*number));
    }
    return kDefaultDays;
}

int read(const Defaults& defaults)
{
    return fromStored(defaults.value(kKey));
}

void write(Defaults& defaults, int days)
{
    defaults.setValue(kKey, DefaultsValue(days));
}

int segmentOf(int days)
{
    if (days == kDefaultDays) {
        return 0;
    }
    if (days == kMonthDays) {
        return 1;
    }
    return -1;
}

int daysOfSegment(int segment)
{
    // Any segment but 1, including −1, gives the 7-day range.
    return segment == 1 ? kMonthDays : kDefaultDays;
}

} // namespace sayloft::ChartRange
