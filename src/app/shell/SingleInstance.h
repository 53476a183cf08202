#pragma once

#include "shell/CommandSender.h"
#include "shell/RemoteCommand.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;

namespace sayloft {

class Scheduler;

// One running copy per user session. The first copy listens on a local socket in the user's
// runtime folder ($XDG_RUNTIME_DIR, which must be the user's own and closed to others); a later
// copy finds it there, sends "reopen" (or a command of the command line) and ends. The listener
// takes one line per connection, only from a peer of the same user, answers "ok" to a command it
// knows and ignores everything else; a connection without a whole line within kLineSeconds is
// dropped. Main thread; the application's start-up owns it. A command-line launch hands its command
// over through CommandSender, which speaks the same channel without Qt.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kSocketName = CommandSender::kSocketName;

    enum class Role {
        Primary, // this copy listens; it runs the program
        Secondary, // another copy runs and was asked to reopen; this one ends
        Alone, // no private runtime folder: this copy runs without the check
    };

    using Delivery = CommandSender::Delivery;

    // How long a connection may take to send its line: a sender writes it at once.
    static constexpr double kLineSeconds = 5.0;

    // `runtimeFolder` is $XDG_RUNTIME_DIR (empty when unset); `scheduler` (which bounds each
    // connection) must outlive this object.
    SingleInstance(QString runtimeFolder, Scheduler& scheduler, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running copy to reopen (waiting at most a second for it to take the message), else
    // starts listening.
    Role claim();
    // Why the check could not run, for the log; empty when it ran.
    const QString& problem() const { return m_problem; }
    QString socketPath() const;
    // Stops listening and takes the socket away, so that a copy started now runs the program: this
    // copy is ending and hands over to it. Nothing happens when this copy does not listen.
    void release();
    // Hands `command` to the running copy without ever listening itself, with when the command
    // started where it is the reading key's; waits at most a few seconds for its answer. Why it
    // failed is in problem().
    Delivery deliver(RemoteCommand command, std::optional<double> startedAt = std::nullopt);

signals:
    // A later copy asked for the program's window.
    void reopenRequested();
    // A later copy's command line asked for a command other than reopening; `startedAt` is when that
    // command started (seconds of uptime), where it said so.
    void commandRequested(sayloft::RemoteCommand command, std::optional<double> startedAt);

private:
    void accept();

    QString m_folder;
    Scheduler& m_scheduler;
    QString m_problem;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace sayloft
