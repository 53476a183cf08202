#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "Geometry.h"

#include <cstdint>
#include <optional>

namespace sayloft::atspi {

// How to ask an object for positions and where they begin on screen: screen coordinates from
// (0, 0), or window coordinates from the window's corner; in the application's own pixels, each
// `scale` device pixels wide for its objects' frames and `textScale` wide (absent: as its frames)
// for its character boxes and the points it is asked about. Every place going to the application
// and coming back passes here.
struct Placement
{
    std::uint32_t coordType = 0; // AT-SPI coordinate type: 0 screen, 1 window
    ScreenPoint origin;
    double scale = 1.0;
    std::optional<double> textScale;

    // An object's frame (its component's extents) on screen.
    ScreenRect toScreen(const ScreenRect& r) const { return scaled(r, scale); }
    // A character's or a range's box on screen.
    ScreenRect textToScreen(const ScreenRect& r) const { return scaled(r, pointScale()); }
    // A point on screen as the application is asked about it (object or character at a point).
    ScreenPoint fromScreen(ScreenPoint p) const
    {
        const double factor = pointScale();
        return { (p.x - origin.x) / factor, (p.y - origin.y) / factor };
    }

private:
    double pointScale() const { return textScale.value_or(scale); }
    ScreenRect scaled(const ScreenRect& r, double factor) const
    {
        return ScreenRect(
            r.minX() * factor + origin.x, r.minY() * factor + origin.y, r.width() * factor, r.height() * factor);
    }
};

// Which X window shows an application's top-level window, and where the toolkit's window
// coordinates begin inside it (past the shadows it draws itself).
struct WindowMatch
{
    std::uint32_t xWindow = 0;
    ScreenPoint inset;
};

} // namespace sayloft::atspi
