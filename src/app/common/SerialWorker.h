#pragma once

#include "common/CancellationFlag.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace sayloft {

// What an awaiting task receives when its work was dropped because the worker stopped first.
class WorkerStopped : public std::runtime_error
{
public:
    WorkerStopped()
        : std::runtime_error("the worker thread stopped before the work ran")
    {
    }
};

// A serial queue on its own thread: work items run one at a time, in the order they were given,
// on that thread. Owned and used by one object on the main thread. Destroying it waits for the
// running item, drops the items not yet started and stops the thread.
class SerialWorker
{
public:
    explicit SerialWorker(const QString& name);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Waits for the running item, drops the rest and stops the thread; later run() calls end in
    // WorkerStopped. Called by the destructor; an owner whose other members the work uses calls it first.
    void stop();

    QThread* thread() const { return const_cast<QThread*>(&m_thread); }
    bool isCurrentThread() const { return QThread::currentThread() == &m_thread; }

    // Runs `work` (callable with no arguments) on the worker thread and resumes the awaiting task on
    // its own thread, which must run an event loop, with what the work returned, or rethrows what
    // it threw (WorkerStopped when the worker stopped before the work ran). Cancellation is not
    // watched here: the awaiting task checks its own flag when it resumes.
    template <typename Work> auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>;

private:
    template <typename T> struct Outcome;
    template <typename T, typename Work> class Job;
    template <typename T, typename Work> class Awaiter;

    // Queues `job` on the worker thread. The job is destroyed unrun when the worker stops first.
    void post(std::function<void()> job);

    QThread m_thread;
    QObject* m_context; // lives on m_thread; deleted there when the thread finishes
    std::atomic<bool> m_stopping = false;
};

template <typename T> struct SerialWorker::Outcome
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QObject* resumer = nullptr; // lives on the waiter's thread; deleted once it has resumed the waiter
};

template <typename T, typename Work> class SerialWorker::Job
{
public:
    Job(Work work, std::shared_ptr<Outcome<T>> outcome)
        : m_work(std::move(work))
        , m_outcome(std::move(outcome))
    {
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job()
    {
        if (!m_done) {
            m_outcome->error = std::make_exception_ptr(WorkerStopped());
            finish();
        }
    }

    void operator()()
    {
        try {
            if constexpr (std::is_void_v<T>) {
                m_work();
                m_outcome->value.emplace();
            } else {
                m_outcome->value.emplace(m_work());
            }
        } catch (...) {
            m_outcome->error = std::current_exception();
        }
        finish();
    }

private:
    // Hands the outcome back to the waiter's thread, exactly once.
    void finish()
    {
        m_done = true;
        auto outcome = m_outcome;
        QMetaObject::invokeMethod(
            outcome->resumer,
            [outcome] {
                outcome->resumer->deleteLater();
                outcome->waiter.resume();
            },
            Qt::QueuedConnection);
    }

    Work m_work;
    std::shared_ptr<Outcome<T>> m_outcome;
    bool m_done = false;
};

template <typename T, typename Work> class SerialWorker::Awaiter
{
public:
    Awaiter(SerialWorker& worker, Work work)
        : m_worker(worker)
        , m_work(std::move(work))
        , m_outcome(std::make_shared<Outcome<T>>())
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The waiter is known before the job can finish, so no completion is ever missed.
        m_outcome->waiter = waiter;
        m_outcome->resumer = new QObject();
        auto job = std::make_shared<Job<T, Work>>(std::move(m_work), m_outcome);
        m_worker.post([job] { (*job)(); });
    }
    T await_resume()
    {
        if (m_outcome->error) {
            std::rethrow_exception(m_outcome->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_outcome->value);
        }
    }

private:
    SerialWorker& m_worker;
    Work m_work;
    std::shared_ptr<Outcome<T>> m_outcome;
};

template <typename Work> auto SerialWorker::run(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using T = std::invoke_result_t<Work&>;
    // The worker is used only before the first suspension; nothing of `this` is touched after it.
    // The awaiter is a named local: GCC 12 may destroy a temporary inside a co_await expression twice.
    Awaiter<T, Work> awaiter(*this, std::move(work));
    co_return co_await awaiter;
}

} // namespace sayloft
