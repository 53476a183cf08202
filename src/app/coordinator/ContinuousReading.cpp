#include "coordinator/ContinuousReading.h"

#include "coordinator/AppCoordinator.h"

namespace sayloft::ContinuousReading {

void start(AppCoordinator& coordinator)
{
    HoldTapGesture& gesture = coordinator.gesture();
    if (gesture.isDown()) {
        // The key is held: the gesture is the user's; only the reading is asked for.
        coordinator.activate(std::nullopt, false);
        return;
    }
    // A double tap of the reading key at this moment, carried out by the coordinator as the key's
    // own: the reading starts (or takes over the running one) and the gesture latches, so that the
    // next press of the key stops it. A latch left from an earlier reading would make the first
    // tap a stop; a tap the user just made may already be the first of the two.
    gesture.readingEnded();
    const double now = coordinator.ports().clock.now();
    for (int tap = 0; tap < 2 && !gesture.isLatched(); ++tap) {
        coordinator.holdKeyDown(now);
        coordinator.holdKeyUp(now);
    }
}

} // namespace sayloft::ContinuousReading
