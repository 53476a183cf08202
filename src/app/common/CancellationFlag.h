#pragma once

#include <atomic>
#include <exception>
#include <memory>

namespace sayloft {

// What a task throws when it stops because its owner no longer wants its result; whoever awaits
// it treats it as a quiet stop, never as a failure to report.
class TaskCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "the task was cancelled"; }
};

// Set when a task's owner no longer wants its result. One flag per task, shared by the task and
// whoever may cancel it (hence shared ownership); cheap to copy, safe from any thread. A
// default-constructed flag is a new one that nobody has cancelled.
class CancellationFlag
{
public:
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }
    // Throws TaskCancelled once the flag is set.
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw TaskCancelled();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};

} // namespace sayloft
