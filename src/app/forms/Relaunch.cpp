/*
 * Builds the shell commands declared in the header and starts them detached, so the new copy can
 * outlive this process. command() and commandAfterExit() only assemble program and arguments as a
 * comparable value. start(), startAfterExit() and relaunch() run them through one helper that logs
 * a failed start.
 */
#include "forms/Relaunch.h"

#include "common/AppIdentity.h"
#include "log/Logger.h"

#include <QCoreApplication>
#include <QProcess>

namespace sayloft::Relaunch {

namespace {

bool startDetached(const Command& relaunch, Logger& logger)
{
    // False only when the shell itself could not be started; what the script does afterwards is
    // not observed here.
    if (!QProcess::startDetached(relaunch.program, relaunch.arguments)) {
        logger.error(LogCategory::kApp, "relaunch: could not start the shell that starts the new copy");
        return false;
    }
    return true;
}

} // namespace

Command command(const QString& executable)
{
    return Command {
        .program = QString::fromLatin1(kShell),
        .arguments = { QStringLiteral("-c"), QString::fromLatin1(kScript), executable },
    };
}

Command commandAfterExit(const QString& executable, qint64 pid, const QStringList& arguments)
{
    return Command {
        .program = QString::fromLatin1(kShell),
        .arguments
        = QStringList { QStringLiteral("-c"), QString::fromLatin1(kAfterExitScript), executable, QString::number(pid) }
            + arguments,
    };
}

bool startAfterExit(const QString& executable, const QStringList& arguments, Logger& logger)
{
    // The id passed is this process's own, which the script polls until this process has ended.
    return startDetached(commandAfterExit(executable, QCoreApplication::applicationPid(), arguments), logger);
}

bool start(const QString& executable, Logger& logger)
{
    return startDetached(command(executable), logger);
}

void relaunch(const QString& executable, Logger& logger, const std::function<void()>& quit)
{
    // The outcome is not checked, so this copy quits either way and a failed start shows only in
    // the log; an empty `quit` is skipped.
    start(executable, logger);
    if (quit) {
        quit();
    }
}

} // namespace sayloft::Relaunch
