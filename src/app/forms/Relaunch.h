#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sayloft {

class Logger;

// Starts a new copy of the program and ends this one, for the settings form's "Relaunch Sayloft":
// a detached shell waits half a second (so that this copy has let go of its single-instance claim)
// and then replaces itself with the executable; and for the copy that hands over once
// accessibility came on, the same with arguments, once this process has ended. Main thread.
namespace Relaunch {

inline constexpr auto kShell = "/bin/sh";
// The executable's path reaches the script only as its $0, never inside the script text, so no
// character of the path can change what the shell runs.
inline constexpr auto kScript = "sleep 0.5; exec \"$0\"";

// For a copy that hands over to a new one with its windows: the shell waits until this process
// (its id is $1) has ended, so that the new copy finds the single-instance socket, the global keys
// and the tray free (for at most ten seconds), then replaces itself with the executable and its
// arguments. Every value reaches the script as a positional parameter, never inside its text.
inline constexpr auto kAfterExitScript = "pid=$1; shift; tenths=100; "
                                         "while [ \"$tenths\" -gt 0 ] && kill -0 \"$pid\" 2>/dev/null; "
                                         "do sleep 0.1; tenths=$((tenths - 1)); done; exec \"$0\" \"$@\"";

struct Command
{
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// "/bin/sh" with "-c", the script and the path.
Command command(const QString& executable);

// "/bin/sh" with "-c", the waiting script, the path, the process id and the arguments.
Command commandAfterExit(const QString& executable, qint64 pid, const QStringList& arguments);

// Starts commandAfterExit() for this process, detached; a failed start is logged. True when the
// shell started.
bool startAfterExit(const QString& executable, const QStringList& arguments, Logger& logger);

// Starts the command detached; a failed start is logged and is no reason to stay.
// True when the shell started.
bool start(const QString& executable, Logger& logger);

// start() for this process's executable, then `quit` whatever the outcome.
void relaunch(const QString& executable, Logger& logger, const std::function<void()>& quit);

} // namespace Relaunch
} // namespace sayloft
