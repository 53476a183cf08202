#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace sayloft {

// Turns the signals with which a session asks a program to end (SIGTERM at log-out or from `kill`,
// SIGINT from the terminal, SIGHUP when the terminal goes) into a signal on the main thread, so that
// the program can quit as it does from its menu and what it keeps in memory reaches the disk.
// One per process, made on the main thread; while it lives those signals no longer end the process
// at once, and their default action comes back when it ends.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the signals are caught; false when the system refused the pipe or a handler, in which
    // case they keep their default action.
    bool isCatching() const { return m_notifier != nullptr; }

signals:
    // The process was asked to end by `number` (SIGTERM, SIGINT or SIGHUP).
    void received(int number);

private:
    void readPending();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace sayloft
