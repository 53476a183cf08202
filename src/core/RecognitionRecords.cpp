#include "RecognitionRecords.h"

#include "NumberConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sayloft {

bool PixelBuffer::isConsistent() const
{
    if (width <= 0 || height <= 0 || !area.isFinite() || !(area.width() > 0) || !(area.height() > 0)) {
        return false;
    }
    // The byte count must equal width * height * 4 without overflowing on the way.
    const auto maxSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w > maxSize / 4 / h) {
        return false;
    }
    return static_cast<std::uint64_t>(bytes.size()) == w * h * 4;
}

PixelRect PixelBuffer::pixelRect(const ScreenRect& r) const
{
    if (!isConsistent() || !r.isFinite()) {
        return {};
    }
    const double sx = static_cast<double>(width) / area.width();
    const double sy = static_cast<double>(height) / area.height();
    const double x0 = std::floor(sx * (r.minX() - area.minX()));
    const double y0 = std::floor(sy * (r.minY() - area.minY()));
    const double x1 = std::ceil(sx * (r.maxX() - area.minX()));
    const double y1 = std::ceil(sy * (r.maxY() - area.minY()));
    // Start edges are raised to the image and end edges lowered to it; a rectangle beside the image
    // keeps its other edges and so comes out empty.
    return { std::max<std::int64_t>(0, saturatingInt(x0)), std::max<std::int64_t>(0, saturatingInt(y0)),
        std::min(width, saturatingInt(x1)), std::min(height, saturatingInt(y1)) };
}

} // namespace sayloft
