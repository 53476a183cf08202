#pragma once

#include "shell/RemoteCommand.h"

#include <QString>

#include <optional>

namespace sayloft {

// A command of the command line handed to the copy that runs, through the single-instance
// channel. It needs no display; it starts the program itself only when asked to ("--launch", as
// the desktop entry's actions are), so that a launcher's "Open Dashboard" works whether or not
// Sayloft runs. Main thread; called by main().
namespace CommandMode {

// What a copy that a command started does with that command once it runs.
struct StartAnswer
{
    // Carried out as the running copy would: the windows open.
    std::optional<RemoteCommand> carryOut;
    // A notice saying why nothing was done; empty title: none.
    QString noticeTitle;
    QString noticeText;

    bool operator==(const StartAnswer&) const = default;
};

// The window commands open their window. A reading command reads nothing: the program only just
// started, and the pointer was on the launcher's menu rather than on text; the notice says so and
// how to read. Stop and pause-resume find no reading to act on and do nothing.
StartAnswer answerAtStart(RemoteCommand command);

// 0 once the running copy took the command; 1, with one line on standard error, when none runs or
// it did not take the command. With `launch`, when none runs it starts the tray application
// instead (ApplicationMode, with `verbose`) and returns its status. The reading key's commands
// carry `startedAt`, when this process began (seconds of uptime).
int run(int argc, char** argv, RemoteCommand command, bool launch, bool verbose, double startedAt);

} // namespace CommandMode
} // namespace sayloft
