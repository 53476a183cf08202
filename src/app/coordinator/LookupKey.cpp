/*
 * Tests whether a newer lookup request may take over a running one.
 */
#include "coordinator/LookupKey.h"

#include <cmath>

namespace sayloft {

bool LookupKey::matches(const LookupKey& newer) const
{
    // 0.5 s later matches; 0.6 s does not.
    return std::abs(newer.point.x - point.x) <= kMaxDistance && std::abs(newer.point.y - point.y) <= kMaxDistance
        && newer.frontPID == frontPID && newer.windowPID == windowPID && newer.time - time < kMaxAge;
}

} // namespace sayloft
