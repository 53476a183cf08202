#pragma once

#include "shell/CommandLine.h"
#include "shell/RemoteCommand.h"

#include <optional>

namespace sayloft {

// The tray application: checks for an X11 display, hands over to a copy already running, builds the
// real backends and the application delegate, and runs the event loop until the user quits. Main
// thread; called by main() with its arguments.
namespace ApplicationMode {

// 0 when the loop ends or another copy took the request; 1 without a display. `verbose` mirrors the
// whole log to standard error, not only its errors. `startCommand` is the command of a command line
// that started the program ("--launch"): once the loop runs it is answered as
// CommandMode::answerAtStart says. `windows` open once the launch is over. When accessibility comes
// on while it runs, it starts a new copy with `verbose` and the windows shown then, and quits.
int run(int argc, char** argv, bool verbose, std::optional<RemoteCommand> startCommand = std::nullopt,
    StartWindows windows = {});

} // namespace ApplicationMode
} // namespace sayloft
