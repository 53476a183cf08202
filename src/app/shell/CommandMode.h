#pragma once

#include "shell/RemoteCommand.h"

namespace sayloft {

// A command of the command line handed to the copy that runs, through the single-instance
// channel: it needs no display and never starts the program itself. Main thread; called by main().
namespace CommandMode {

// 0 once the running copy took the command; 1, with one line on standard error, when none runs or
// it did not take the command.
int run(int argc, char** argv, RemoteCommand command);

} // namespace CommandMode
} // namespace sayloft
