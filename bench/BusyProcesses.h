#pragma once

#include <QProcess>
#include <QThread>

#include <list>

namespace sayloft::bench {

// One process per core that keeps it busy (`yes` into the null device) while this object exists;
// none for `busy` false. A benchmark times its work beside them to see that a computer doing other
// work slows it in proportion, not many times over. Main thread.
class BusyProcesses
{
public:
    explicit BusyProcesses(bool busy)
    {
        for (int i = 0; busy && i < QThread::idealThreadCount(); ++i) {
            QProcess& process = m_processes.emplace_back();
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(QStringLiteral("yes"), {});
            process.waitForStarted();
        }
    }
    ~BusyProcesses()
    {
        for (QProcess& process : m_processes) {
            process.kill();
            process.waitForFinished();
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::list<QProcess> m_processes;
};

} // namespace sayloft::bench
