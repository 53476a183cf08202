#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sayloft {

class Logger;

// Starts a new copy of the program and ends this one, for the settings form's "Relaunch Sayloft":
// a detached shell waits half a second (so that this copy has let go of its single-instance claim)
// and then replaces itself with the executable. Main thread.
namespace Relaunch {

inline constexpr auto kShell = "/bin/sh";
// The executable's path reaches the script only as its $0, never inside the script text, so no
// character of the path can change what the shell runs.
inline constexpr auto kScript = "sleep 0.5; exec \"$0\"";

struct Command
{
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// "/bin/sh" with "-c", the script and the path.
Command command(const QString& executable);

// Starts the command detached; a failed start is logged and is no reason to stay.
// True when the shell started.
bool start(const QString& executable, Logger& logger);

// start() for this process's executable, then `quit` whatever the outcome.
void relaunch(const QString& executable, Logger& logger, const std::function<void()>& quit);

} // namespace Relaunch
} // namespace sayloft
