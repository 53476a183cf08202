#pragma once

#include "common/Scheduler.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace sayloft {

// One running task whose result several readers await. A QCoro::Task hands its value to the one
// coroutine that awaits it, moving it out; a text lookup that a later reading request reuses needs
// more than one reader, so it is wrapped in this. The wrapped task is driven from construction,
// whether or not anyone reads; its value (or exception) is kept, and every reader gets its own copy
// (or the exception rethrown). Copies of a SharedTask are handles to the same result. Main thread:
// readers resume on the thread where the task ends, in the order they began to wait.
template <typename T> class SharedTask
{
    static_assert(std::is_copy_constructible_v<T>, "every reader receives a copy of the result");

public:
    explicit SharedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        // Runs detached: the driver keeps the shared state alive until the wrapped task ends,
        // even when every handle is gone by then.
        [[maybe_unused]] auto driver = drive(std::move(task), m_state);
    }

    // Whether the wrapped task has ended (with a value or an exception).
    bool isFinished() const { return m_state->finished; }

    // A copy of the result once the wrapped task has ended; rethrows its exception instead.
    QCoro::Task<T> result() const { return read(m_state); }

    // Whether both handles name the same task.
    bool operator==(const SharedTask& other) const { return m_state == other.m_state; }

    // Waits until the wrapped task has ended or `seconds` have passed on `scheduler`, whichever
    // comes first: true when it has ended. Once `context` is destroyed only the task's end wakes the
    // reader.
    QCoro::Task<bool> endsWithin(Scheduler& scheduler, double seconds, QObject* context) const
    {
        // This handle may be gone when the reader wakes: the state is held on its own.
        const std::shared_ptr<State> state = m_state;
        if (state->finished) {
            co_return true;
        }
        auto wait = std::make_shared<Wait>();
        scheduler.schedule(seconds, context, [wait] { wait->wake(); });
        [[maybe_unused]] auto watcher = wakeAtEnd(state, wait);
        // A named awaiter: GCC 12 destroys a temporary inside a co_await expression twice.
        Woken woken { wait };
        co_await woken;
        co_return state->finished;
    }

private:
    // Shared by every handle, every waiting reader and the driver: whichever ends last frees it.
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Finished
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };

    // One reader's wait for the first of two wake-ups; the later one does nothing.
    struct Wait
    {
        std::coroutine_handle<> reader;
        bool woken = false;
        void wake()
        {
            if (std::exchange(woken, true)) {
                return;
            }
            if (reader) {
                reader.resume();
            }
        }
    };

    struct Woken
    {
        std::shared_ptr<Wait> wait;
        bool await_ready() const noexcept { return wait->woken; }
        void await_suspend(std::coroutine_handle<> reader) { wait->reader = reader; }
        void await_resume() const noexcept { }
    };

    static QCoro::Task<> wakeAtEnd(std::shared_ptr<State> state, std::shared_ptr<Wait> wait)
    {
        Finished finished { state };
        co_await finished;
        wait->wake();
    }

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        auto waiters = std::exchange(state->waiters, {});
        for (auto waiter : waiters) {
            waiter.resume();
        }
    }

    static QCoro::Task<T> read(std::shared_ptr<State> state)
    {
        // A named awaiter: GCC 12 destroys a temporary inside a co_await expression twice.
        Finished finished { state };
        co_await finished;
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        // A named copy: this QCoro moves out of any other non-const lvalue given to co_return.
        T copy = *state->value;
        co_return copy;
    }

    std::shared_ptr<State> m_state;
};

} // namespace sayloft
