#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace sayloft::test {

// How an awaited task ended, as seen from the test's main thread.
template <typename T> struct TaskOutcome
{
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> collectOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome, QPointer<QEventLoop> loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (loop) {
        loop->quit();
    }
}

// Runs the event loop until the task ends or `boundMs` pass (then `finished` is false).
template <typename T> TaskOutcome<T> awaitTask(QCoro::Task<T> task, int boundMs = 5000)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    QEventLoop loop;
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    auto collector = collectOutcome(std::move(task), outcome, QPointer<QEventLoop>(&loop));
    if (!outcome->finished) {
        loop.exec();
    }
    return *outcome;
}

// The exception of type E that `error` holds; absent when it holds nothing or another type.
template <typename E> std::optional<E> exceptionAs(std::exception_ptr error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E& caught) {
        return caught;
    } catch (...) {
    }
    return std::nullopt;
}

// Holds work on a worker thread until the test opens it. Waiting is bounded so that a fault cannot
// hang the suite; wait() tells whether the gate was opened in time.
class Gate
{
public:
    void open() { m_promise.set_value(); }
    bool wait() const { return m_future.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
};

} // namespace sayloft::test
