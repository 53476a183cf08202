#include "Geometry.h"

#include <algorithm>
#include <cmath>

namespace sayloft {

ScreenRect::ScreenRect(double x, double y, double width, double height)
    : m_x(width < 0 ? x + width : x)
    , m_y(height < 0 ? y + height : y)
    , m_width(width < 0 ? -width : width)
    , m_height(height < 0 ? -height : height)
{
}

bool ScreenRect::isFinite() const
{
    return std::isfinite(minX()) && std::isfinite(minY()) && std::isfinite(maxX()) && std::isfinite(maxY());
}

bool ScreenRect::contains(ScreenPoint p) const
{
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

double ScreenRect::horizontalDistance(ScreenPoint p) const
{
    if (p.x < minX()) {
        return minX() - p.x;
    }
    if (p.x > maxX()) {
        return p.x - maxX();
    }
    return 0;
}

double ScreenRect::verticalDistance(ScreenPoint p) const
{
    if (p.y < minY()) {
        return minY() - p.y;
    }
    if (p.y > maxY()) {
        return p.y - maxY();
    }
    return 0;
}

double ScreenRect::horizontalOverlap(const ScreenRect& other) const
{
    return std::max(0.0, std::min(maxX(), other.maxX()) - std::max(minX(), other.minX()));
}

double ScreenRect::verticalOverlap(const ScreenRect& other) const
{
    return std::max(0.0, std::min(maxY(), other.maxY()) - std::max(minY(), other.minY()));
}

ScreenRect ScreenRect::intersected(const ScreenRect& other) const
{
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    if (!(x1 > x0) || !(y1 > y0)) {
        return ScreenRect(x0, y0, 0, 0);
    }
    return ScreenRect(x0, y0, x1 - x0, y1 - y0);
}

ScreenRect ScreenRect::united(const ScreenRect& other) const
{
    const double x = std::min(minX(), other.minX());
    const double y = std::min(minY(), other.minY());
    return { x, y, std::max(maxX(), other.maxX()) - x, std::max(maxY(), other.maxY()) - y };
}

double ScreenRect::intersectionOverUnion(const ScreenRect& other) const
{
    const double w = std::min(maxX(), other.maxX()) - std::max(minX(), other.minX());
    const double h = std::min(maxY(), other.maxY()) - std::max(minY(), other.minY());
    if (!(w > 0) || !(h > 0)) {
        return 0;
    }
    const double intersection = w * h;
    const double sum = area() + other.area();
    if (!(sum - intersection > 0)) {
        return 0;
    }
    return intersection / (sum - intersection);
}

namespace GeometryMapper {

ScreenPoint screenPoint(ScreenPoint p, double primaryScreenHeight)
{
    return { p.x, primaryScreenHeight - p.y };
}

ScreenRect screenRect(const ScreenRect& r, double primaryScreenHeight)
{
    return { r.minX(), primaryScreenHeight - r.maxY(), r.width(), r.height() };
}

ScreenRect screenRect(const ScreenRect& n, const ScreenRect& a)
{
    return { a.minX() + n.minX() * a.width(), a.minY() + (1 - n.maxY()) * a.height(), n.width() * a.width(),
        n.height() * a.height() };
}

} // namespace GeometryMapper
} // namespace sayloft
