#include "NumberConversion.h"

#include <cmath>
#include <limits>

namespace sayloft {

std::int64_t saturatingInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable as a double; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace sayloft
