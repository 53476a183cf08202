#pragma once

namespace sayloft {

class AppCoordinator;

// The coordinator's operations that the tray, the player panel and the start-up run, in one place.
// Each forwards to the coordinator operation of the same name; those the coordinator does not
// offer yet (its hot-key actions land separately) are empty here and say so, so that connecting
// them is a one-line change in this file only. Main thread.
namespace CoordinatorCommands {

// Registers the user's global shortcuts (start-up, step 9).
void registerHotkeys(AppCoordinator& coordinator);
// Installs the developer trigger when its switch is on (start-up, step 10).
void installDevTriggerIfEnabled(AppCoordinator& coordinator);
// The menu's "Read Selection, or Text at Pointer in 2 s".
void activateFromMenu(AppCoordinator& coordinator);
// The user's stop: the menu's "Stop" and the panel's stop button.
void stop(AppCoordinator& coordinator);
// "Play Queue (n)": the queue from its first unlistened item.
void playQueue(AppCoordinator& coordinator);

} // namespace CoordinatorCommands
} // namespace sayloft
