#include "common/SerialWorker.h"

namespace sayloft {

SerialWorker::SerialWorker(const QString& name)
    : m_context(new QObject())
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

SerialWorker::~SerialWorker()
{
    stop();
}

void SerialWorker::stop()
{
    // Items not yet started are skipped, or destroyed with the context when the thread finishes;
    // either way each one hands WorkerStopped to its waiter.
    m_stopping = true;
    m_thread.quit();
    m_thread.wait();
}

void SerialWorker::post(std::function<void()> job)
{
    if (m_stopping) {
        return; // dropping the job hands WorkerStopped to its waiter
    }
    QMetaObject::invokeMethod(
        m_context,
        [stopping = &m_stopping, job = std::move(job)] {
            if (!stopping->load()) {
                job();
            }
        },
        Qt::QueuedConnection);
}

} // namespace sayloft
