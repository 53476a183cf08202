#include "common/SharedTask.h"

#include "Clock.h"
#include "common/Scheduler.h"

#include <gtest/gtest.h>

#include <QObject>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace sayloft;

namespace {

// Holds a coroutine until the test releases it, so that a test decides when the wrapped task ends.
class Latch
{
public:
    auto wait()
    {
        struct Awaiter
        {
            Latch* latch;
            bool await_ready() const noexcept { return latch->m_open; }
            void await_suspend(std::coroutine_handle<> waiter) { latch->m_waiter = waiter; }
            void await_resume() const noexcept { }
        };
        return Awaiter { this };
    }
    void release()
    {
        m_open = true;
        if (m_waiter) {
            std::exchange(m_waiter, {}).resume();
        }
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<std::vector<std::string>> produce(Latch* latch, std::vector<std::string> value, int* runs)
{
    co_await latch->wait();
    ++*runs;
    co_return value;
}

QCoro::Task<std::vector<std::string>> failAfter(Latch* latch)
{
    co_await latch->wait();
    throw std::runtime_error("lookup failed");
}

// One reader: what it received, or the message of what it caught, noted in the order readers resumed.
struct Reader
{
    bool done = false;
    std::vector<std::string> value;
    std::string error;
};

QCoro::Task<> readInto(SharedTask<std::vector<std::string>> task, Reader* reader, std::vector<int>* order, int id)
{
    try {
        reader->value = co_await task.result();
    } catch (const std::exception& caught) {
        reader->error = caught.what();
    }
    reader->done = true;
    order->push_back(id);
}

} // namespace

TEST(SharedTaskTest, EveryReaderGetsItsOwnCopyInTheOrderTheyBeganToWait)
{
    Latch latch;
    int runs = 0;
    SharedTask<std::vector<std::string>> shared(produce(&latch, { "a", "b" }, &runs));
    std::vector<int> order;
    Reader first, second;
    auto r1 = readInto(shared, &first, &order, 1);
    auto r2 = readInto(shared, &second, &order, 2);
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(shared.isFinished());

    latch.release();

    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first.value, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(second.value, first.value);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));

    // A reader that comes after the end gets the same value at once, untouched by the others' copies.
    first.value.clear();
    Reader late;
    auto r3 = readInto(shared, &late, &order, 3);
    EXPECT_TRUE(late.done);
    EXPECT_EQ(late.value, (std::vector<std::string> { "a", "b" }));
}

TEST(SharedTaskTest, EveryReaderGetsTheException)
{
    Latch latch;
    SharedTask<std::vector<std::string>> shared(failAfter(&latch));
    std::vector<int> order;
    Reader early, late;
    auto r1 = readInto(shared, &early, &order, 1);
    latch.release();
    auto r2 = readInto(shared, &late, &order, 2);

    EXPECT_TRUE(early.done);
    EXPECT_EQ(early.error, "lookup failed");
    EXPECT_EQ(late.error, "lookup failed");
    EXPECT_TRUE(late.value.empty());
}

TEST(SharedTaskTest, TheTaskRunsToItsEndWhenNobodyHoldsItAnyMore)
{
    Latch latch;
    int runs = 0;
    std::vector<int> order;
    Reader reader;
    {
        SharedTask<std::vector<std::string>> shared(produce(&latch, { "kept" }, &runs));
        auto r = readInto(shared, &reader, &order, 1);
    }
    latch.release();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(reader.done);
    EXPECT_EQ(reader.value, (std::vector<std::string> { "kept" }));

    // With no reader at all, the task still runs.
    Latch unread;
    {
        SharedTask<std::vector<std::string>> shared(produce(&unread, {}, &runs));
    }
    unread.release();
    EXPECT_EQ(runs, 2);
}

TEST(SharedTaskTest, CopiesAreHandlesToOneTask)
{
    Latch latch;
    int runs = 0;
    SharedTask<std::vector<std::string>> shared(produce(&latch, { "x" }, &runs));
    const auto copy = shared;
    Latch otherLatch;
    SharedTask<std::vector<std::string>> other(produce(&otherLatch, { "y" }, &runs));
    EXPECT_EQ(copy, shared);
    EXPECT_FALSE(other == shared);
    latch.release();
    EXPECT_TRUE(copy.isFinished());
    EXPECT_FALSE(other.isFinished());
    otherLatch.release();
}

namespace {

// One wait for the end of a task or a deadline: whether it has woken, and what it said.
struct Waiter
{
    bool woken = false;
    bool ended = false;
};

QCoro::Task<> waitFor(SharedTask<std::vector<std::string>> task, ManualScheduler* scheduler, QObject* context,
    Waiter* waiter)
{
    waiter->ended = co_await task.endsWithin(*scheduler, 1.0, context);
    waiter->woken = true;
}

} // namespace

// A reader waits for the end of the task or the deadline, whichever comes first, and wakes once:
// the other, later, wakes nobody. Once the deadline's context is gone, only the end wakes it.
TEST(SharedTaskTest, AWaitEndsAtTheTasksEndOrItsDeadlineWhicheverComesFirst)
{
    enum class First { TaskEnds, Deadline, ContextGone, AlreadyEnded };
    for (const First first : { First::TaskEnds, First::Deadline, First::ContextGone, First::AlreadyEnded }) {
        SCOPED_TRACE(static_cast<int>(first));
        ManualClock clock;
        ManualScheduler scheduler(clock);
        auto context = std::make_unique<QObject>();
        Latch latch;
        int runs = 0;
        SharedTask<std::vector<std::string>> shared(produce(&latch, { "a" }, &runs));
        if (first == First::AlreadyEnded) {
            latch.release();
        }
        Waiter waiter;
        auto wait = waitFor(shared, &scheduler, context.get(), &waiter);
        EXPECT_EQ(waiter.woken, first == First::AlreadyEnded);

        switch (first) {
        case First::TaskEnds:
            scheduler.advance(0.9);
            EXPECT_FALSE(waiter.woken);
            latch.release();
            EXPECT_TRUE(waiter.woken);
            EXPECT_TRUE(waiter.ended);
            waiter.woken = false;
            scheduler.advance(0.2); // the deadline passes, after the end
            EXPECT_FALSE(waiter.woken);
            break;
        case First::Deadline:
            scheduler.advance(0.9);
            EXPECT_FALSE(waiter.woken);
            scheduler.advance(0.2);
            EXPECT_TRUE(waiter.woken);
            EXPECT_FALSE(waiter.ended);
            waiter.woken = false;
            latch.release(); // the end comes after the deadline
            EXPECT_FALSE(waiter.woken);
            break;
        case First::ContextGone:
            context.reset();
            scheduler.advance(2.0);
            EXPECT_FALSE(waiter.woken);
            latch.release();
            EXPECT_TRUE(waiter.woken);
            EXPECT_TRUE(waiter.ended);
            break;
        case First::AlreadyEnded:
            EXPECT_TRUE(waiter.ended);
            break;
        }
    }
}
