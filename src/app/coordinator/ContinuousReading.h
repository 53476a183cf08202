#pragma once

namespace sayloft {

class AppCoordinator;

// A reading started from outside the keys (the command line, a desktop action) that behaves as one
// a double tap of the reading key started: it goes on by itself, and the next press of the reading
// key stops it. Main thread, on the coordinator's own entry points.
namespace ContinuousReading {

// Reads the highlight, else at the pointer, as a double tap of the reading key does, through the
// key's own entry points. A reading key held down at that moment keeps the gesture to itself.
void start(AppCoordinator& coordinator);

} // namespace ContinuousReading
} // namespace sayloft
