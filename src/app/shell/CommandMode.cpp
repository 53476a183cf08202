/*
 * Decides what a newly started copy does with the command that started it, and sends a command
 * either to the running copy through QuickCommand or, when that yields no status, into the tray
 * application along with the command. answerAtStart() is read later by ApplicationMode, once its
 * event loop runs.
 */
#include "shell/CommandMode.h"

#include "shell/ApplicationMode.h"
#include "shell/QuickCommand.h"

namespace sayloft::CommandMode {

StartAnswer answerAtStart(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::Reopen:
    case RemoteCommand::Dashboard:
    case RemoteCommand::Settings:
        // Window commands pass through unchanged and are carried out as the running copy would.
        return { .carryOut = command, .noticeTitle = {}, .noticeText = {} };
    case RemoteCommand::Read:
    case RemoteCommand::ReadPress:
    case RemoteCommand::ReadContinuous:
        return { .carryOut = std::nullopt,
            .noticeTitle = QStringLiteral("Nothing was read"),
            .noticeText
            // Said the same with or without a tray: GNOME draws none.
            = QStringLiteral("Sayloft was not running, so it started first and keeps running now: point at text and "
                             "use the reading key, or choose the action again.") };
    // These leave the switch and reach the empty answer: nothing carried out and no notice shown.
    case RemoteCommand::ReadRelease:
    case RemoteCommand::Stop:
    case RemoteCommand::PauseResume:
        break;
    }
    return {};
}

int run(int argc, char** argv, RemoteCommand command, bool launch, bool verbose, double startedAt)
{
    // A status means QuickCommand settled the command itself; without one the tray application
    // starts here.
    if (const std::optional<int> status = QuickCommand::deliver(command, startedAt, launch, "sayloft"))
        return *status;
    // The command goes along so that answerAtStart() is applied once the loop runs.
    return ApplicationMode::run(argc, argv, verbose, command);
}

} // namespace sayloft::CommandMode
