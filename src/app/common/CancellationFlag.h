#pragma once

#include <atomic>
#include <memory>

namespace sayloft {

// Set when a task's owner no longer wants its result. One flag per task, shared by the task and
// whoever may cancel it (hence shared ownership); cheap to copy, safe from any thread. A
// default-constructed flag is a new one that nobody has cancelled.
class CancellationFlag
{
public:
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};

} // namespace sayloft
