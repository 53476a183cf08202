#pragma once

#include "Geometry.h"

#include <cstdint>
#include <optional>

namespace sayloft {

// Where and when a text lookup was asked for, so that a request that follows a quick tap at the same
// place can take the running lookup over instead of starting another. A plain value; main thread.
struct LookupKey
{
    // How far apart (points, on each axis) and how much later (seconds) a request may come and
    // still take the lookup over.
    static constexpr double kMaxDistance = 6.0;
    static constexpr double kMaxAge = 0.6;

    ScreenPoint point; // the pointer of the request
    std::optional<std::int32_t> frontPID; // the frontmost application's process
    std::optional<std::int32_t> windowPID; // the process owning the window under the pointer
    double time = 0; // uptime of the request, in seconds

    // Called on the older key with the newer one: true when both coordinates differ by at most
    // kMaxDistance, both process ids are equal (two absent ones are equal) and the newer request
    // came less than kMaxAge after the older.
    bool matches(const LookupKey& newer) const;

    bool operator==(const LookupKey&) const = default;
};

} // namespace sayloft
