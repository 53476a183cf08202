/*
 * Computes the shift between two frames reported for one area, accepted only when their sizes
 * match within a pixel.
 */
#include "AtSpiFrameOffset.h"

#include <cmath>

namespace sayloft::atspi {

std::optional<ScreenPoint> embeddedFrameOffset(const ScreenRect& holder, const ScreenRect& embedded)
{
    // Toolkits round their frames on their own: a pixel's difference is the same area.
    constexpr double kSlack = 1.0;
    const auto close = [](double a, double b) { return std::abs(a - b) <= kSlack; };
    if (holder.width() < 1 || holder.height() < 1 || !close(holder.width(), embedded.width())
        || !close(holder.height(), embedded.height())) {
        return std::nullopt;
    }
    // Example: holder at (100, 200) and embedded at (0, 0), both 400 by 300, give a shift of (100,
    // 200).
    const ScreenPoint shift { holder.minX() - embedded.minX(), holder.minY() - embedded.minY() };
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || (close(shift.x, 0) && close(shift.y, 0))
        || std::abs(shift.x) > holder.width() || std::abs(shift.y) > holder.height()) {
        return std::nullopt;
    }
    return shift;
}

} // namespace sayloft::atspi
