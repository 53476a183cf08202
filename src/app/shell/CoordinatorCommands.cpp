#include "shell/CoordinatorCommands.h"

#include "coordinator/AppCoordinator.h"

namespace sayloft::CoordinatorCommands {

// Not on the coordinator yet: registerHotkeys(), installDevTriggerIfEnabled(), activateFromMenu(),
// stop() and playQueue(std::nullopt) come with its hot-key actions. Until then these do nothing.

void registerHotkeys(AppCoordinator& coordinator)
{
    Q_UNUSED(coordinator);
}

void installDevTriggerIfEnabled(AppCoordinator& coordinator)
{
    Q_UNUSED(coordinator);
}

void activateFromMenu(AppCoordinator& coordinator)
{
    Q_UNUSED(coordinator);
}

void stop(AppCoordinator& coordinator)
{
    Q_UNUSED(coordinator);
}

void playQueue(AppCoordinator& coordinator)
{
    Q_UNUSED(coordinator);
}

} // namespace sayloft::CoordinatorCommands
