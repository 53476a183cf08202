#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files and their tests.

#include <array>
#include <cstdint>
#include <optional>

namespace sayloft::atspi {

// How many device pixels one pixel of an application's accessibility answers spans: GTK 3,
// GTK 4 and Qt programs scaled by GDK_SCALE or QT_SCALE_FACTOR answer points, frames and
// character boxes in their own logical pixels, while Firefox answers in the screen's. Learnt
// from the width of one top-level window as the X server has it (`deviceWidth`, with the shadows
// the toolkit draws around it, left and right) and as the application reports it
// (`reportedWidth`): a toolkit may or may not count its shadows or the window manager's border,
// so the factor is the usual scale (quarter steps from 1 to 4) nearest to either ratio. Absent
// when neither ratio comes near one.
std::optional<double> windowScale(double deviceWidth, std::uint32_t shadowWidth, double reportedWidth);

} // namespace sayloft::atspi
