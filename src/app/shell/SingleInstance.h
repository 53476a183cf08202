#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace sayloft {

// One running copy per user session. The first copy listens on a local socket in the user's
// runtime folder ($XDG_RUNTIME_DIR, which must be the user's own and closed to others); a later
// copy finds it there, sends "reopen" and ends. The listener accepts the one message "reopen" and
// ignores everything else. Main thread; the application's start-up owns it.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kSocketName = "com.sayloft.app.socket";
    static constexpr const char* kReopen = "reopen";

    enum class Role {
        Primary, // this copy listens; it runs the program
        Secondary, // another copy runs and was asked to reopen; this one ends
        Alone, // no private runtime folder: this copy runs without the check
    };

    // `runtimeFolder` is $XDG_RUNTIME_DIR (empty when unset).
    explicit SingleInstance(QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running copy to reopen (waiting at most a second for it to take the message), else
    // starts listening.
    Role claim();
    // Why the check could not run, for the log; empty when it ran.
    const QString& problem() const { return m_problem; }
    QString socketPath() const;

signals:
    // A later copy asked for the program's window.
    void reopenRequested();

private:
    void accept();

    QString m_folder;
    QString m_problem;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace sayloft
