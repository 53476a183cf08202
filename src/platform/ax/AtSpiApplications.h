#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiText.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace sayloft::atspi {

// What an application's toolkit says right and wrong, learnt from its toolkit's name and version
// and the application's own name.
struct ToolkitTraits
{
    AtSpiOffsetUnit unit = AtSpiOffsetUnit::CodePoint;
    // Its objects are to be asked for in window coordinates and placed from the window's corner on
    // screen: GTK 4 knows no screen, and LibreOffice places its documents on screen from the
    // corner of the window manager's frame rather than of its window.
    bool positionsInWindow = false;
    // It answers which object and which character lie at a point (GTK 4 never does).
    bool answersPoints = true;
    // Its character boxes, and the points it is asked about, are in the screen's pixels whatever
    // the scale its frames are in: Firefox divides its objects' frames by GTK's scale (GDK_SCALE)
    // but answers hit tests and character boxes in device pixels.
    bool textInDevicePixels = false;
};
ToolkitTraits toolkitTraits(const QString& toolkit, const QString& version, const QString& application);

// What the back end learnt of one application on the bus.
struct App
{
    std::optional<std::int32_t> pid;
    // Learnt with the toolkit's name and version.
    std::optional<AtSpiOffsetUnit> unit;
    bool positionsInWindow = false;
    bool answersPoints = true;
    bool textInDevicePixels = false;
    double timeout = 0;
    // Device pixels per pixel of its answers (see windowScale), learnt from its first window
    // found on screen.
    std::optional<double> scale;
    // When it was last measured in vain (none of its windows on screen yet, or none matched).
    std::optional<std::chrono::steady_clock::time_point> scaleMissed;
};

} // namespace sayloft::atspi
