#include "AtSpiWindowScale.h"

#include <cmath>

namespace sayloft::atspi {

namespace {

// The scales desktops offer, from 1 to 4 in quarter steps.
constexpr double kScaleStep = 0.25;
constexpr double kLargestScale = 4.0;
// How far a ratio may lie from a usual scale and still be taken for it: a window manager's
// border or a toolkit's rounding moves the ratio of a window of a few hundred pixels by a few
// hundredths.
constexpr double kTolerance = 0.04;

} // namespace

std::optional<double> windowScale(double deviceWidth, std::uint32_t shadowWidth, double reportedWidth)
{
    if (!std::isfinite(deviceWidth) || !std::isfinite(reportedWidth) || deviceWidth <= 0 || reportedWidth <= 0) {
        return std::nullopt;
    }
    std::optional<double> best;
    double bestError = kTolerance;
    for (const double width : { deviceWidth, deviceWidth - static_cast<double>(shadowWidth) }) {
        const double ratio = width / reportedWidth;
        const double nearest = std::round(ratio / kScaleStep) * kScaleStep;
        if (nearest < 1.0 || nearest > kLargestScale) {
            continue;
        }
        const double error = std::abs(ratio - nearest) / nearest;
        if (error <= bestError) {
            bestError = error;
            best = nearest;
        }
    }
    return best;
}

} // namespace sayloft::atspi
