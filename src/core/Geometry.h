#pragma once

namespace sayloft {

// A point in the one global screen space: origin at the top-left corner of the primary screen,
// x to the right, y downward, in points.
struct ScreenPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A rectangle in the global screen space, always standardised: the origin is the top-left corner
// and width and height are never negative. Point tests are half-open (right and bottom edges are outside).
class ScreenRect
{
public:
    ScreenRect() = default;
    ScreenRect(double x, double y, double width, double height);

    double minX() const { return m_x; }
    double minY() const { return m_y; }
    double maxX() const { return m_x + m_width; }
    double maxY() const { return m_y + m_height; }
    double midX() const { return m_x + m_width / 2; }
    double midY() const { return m_y + m_height / 2; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    double area() const { return m_width * m_height; }
    // Whether every edge is a finite number; a rectangle read from outside may hold NaN or infinity.
    bool isFinite() const;

    bool contains(ScreenPoint p) const;
    double horizontalDistance(ScreenPoint p) const;
    double verticalDistance(ScreenPoint p) const;
    double horizontalOverlap(const ScreenRect& other) const;
    double verticalOverlap(const ScreenRect& other) const;
    // The common part of both; when they do not overlap with positive area, an empty rectangle
    // (width and height 0) at the corner where the common part would start.
    ScreenRect intersected(const ScreenRect& other) const;
    // The smallest rectangle holding both (`union` is a keyword, hence the name).
    ScreenRect united(const ScreenRect& other) const;
    // Intersection area over union area; 0 when they do not overlap with positive area.
    double intersectionOverUnion(const ScreenRect& other) const;

    bool operator==(const ScreenRect&) const = default;

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

// Conversions into the global screen space.
namespace GeometryMapper {

// From the bottom-left, y-up window-system space of the primary screen (height H).
ScreenPoint screenPoint(ScreenPoint p, double primaryScreenHeight);
ScreenRect screenRect(const ScreenRect& r, double primaryScreenHeight);
// From a normalised recognition box (0..1 across the image, origin bottom-left, y up) inside the captured area.
ScreenRect screenRect(const ScreenRect& normalized, const ScreenRect& capturedArea);

} // namespace GeometryMapper
} // namespace sayloft
