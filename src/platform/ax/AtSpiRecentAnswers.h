#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AXElement.h"
#include "AtSpiBus.h"
#include "Geometry.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>

// Answers kept a short while so that the questions of one lookup, asked from several threads
// within a fraction of a second, go to an application once: the parent of an object, the
// character found at a point, the object found at a point, the cells a table shows and its counts.
namespace sayloft::atspi {

// The character last found from its box.
struct FoundOffset
{
    AtSpiRef text;
    ScreenPoint point;
    int offset = -1;
    std::chrono::steady_clock::time_point at;
};

// The rows and columns of a table that are on screen, inclusive, and when they were found.
struct ShownCells
{
    int firstRow = 0;
    int lastRow = -1;
    int firstColumn = 0;
    int lastColumn = -1;
    std::chrono::steady_clock::time_point at;
};

// The object last found at a point of an application, or the search for it under way.
struct SharedHit
{
    AXNodeId app = 0;
    ScreenPoint point;
    std::shared_future<AXResult<AXElement>> result;
    std::optional<std::chrono::steady_clock::time_point> answered; // none while it is asked
    std::uint64_t search = 0; // which search asked it
};

} // namespace sayloft::atspi
