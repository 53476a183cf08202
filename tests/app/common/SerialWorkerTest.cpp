/*
 * Tests SerialWorker, which runs callables one at a time on its own named thread and resumes the
 * awaiting coroutine on the caller's thread with the value or exception. awaitTask drives a task
 * to its end and reports whether it finished, its value and its error. Gate blocks the worker
 * thread until the test opens it, so each test decides when work ends. The tests cover ordering, a
 * caller that cancels after the work starts, and stopping, which must resume every waiter, with
 * WorkerStopped where the work never ran.
 */
#include "common/SerialWorker.h"

#include "AsyncTestSupport.h"
#include "ReadingRecords.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace sayloft;
using test::awaitTask;
using test::Gate;

namespace {

// A caller as the coordinator writes one: it checks its cancellation flag after the await.
struct Checked
{
    int value = 0;
    bool dropped = false;
};
// The gate keeps the work running so the test can cancel before it ends; the flag is taken by
// copy, and the test's later cancel still shows up here, so copies share one state.
QCoro::Task<Checked> cancellableCaller(SerialWorker* worker, Gate* gate, CancellationFlag flag)
{
    const int value = co_await worker->run([gate] {
        gate->wait();
        return 42;
    });
    // The worker knows nothing of the flag: the caller resumes with the value and only then
    // decides to drop it.
    if (flag.isCancelled()) {
        co_return Checked { value, true };
    }
    co_return Checked { value, false };
}

} // namespace

TEST(SerialWorkerTest, RunsWorkOnItsThreadAndResumesOnTheCaller)
{
    SerialWorker worker("test.worker");
    QThread* resumedOn = nullptr;
    auto caller = [](SerialWorker* w, QThread** resumed) -> QCoro::Task<QThread*> {
        QThread* ranOn = co_await w->run([] { return QThread::currentThread(); });
        *resumed = QThread::currentThread();
        co_return ranOn;
    };
    const auto outcome = awaitTask(caller(&worker, &resumedOn));
    ASSERT_TRUE(outcome.finished);
    // The work ran on the worker's own thread, not on the caller's.
    EXPECT_EQ(*outcome.value, worker.thread());
    // After the await the coroutine is back on the application's main thread.
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(worker.thread()->objectName(), "test.worker");
}

TEST(SerialWorkerTest, HandsBackExactlyWhatTheWorkReturnedOrThrew)
{
    SerialWorker worker("test.worker");
    // The outcome wraps the work's result, so an empty optional from the work still arrives as a
    // present value holding nullopt.
    const auto absent = awaitTask(worker.run([] { return std::optional<int>(); }));
    ASSERT_TRUE(absent.value.has_value());
    EXPECT_EQ(*absent.value, std::nullopt);

    // An exception thrown on the worker thread reaches the awaiter and is stored in the outcome's
    // error.
    const auto thrown = awaitTask(worker.run([]() -> int { throw ReadingError(ReadingError::Kind::SecureField); }));
    ASSERT_TRUE(thrown.finished);
    EXPECT_EQ(test::exceptionAs<ReadingError>(thrown.error), ReadingError(ReadingError::Kind::SecureField));

    int ran = 0;
    // Work returning void still yields a present value, so completion can be told apart from
    // failure.
    const auto done = awaitTask(worker.run([&ran] { ++ran; }));
    EXPECT_TRUE(done.value.has_value());
    EXPECT_EQ(ran, 1);
}

TEST(SerialWorkerTest, RunsItemsOneAtATimeInOrder)
{
    SerialWorker worker("test.worker");
    Gate gate;
    std::vector<int> order; // touched only on the worker thread until the last item is awaited
    // The first item blocks on the gate while the other two queue behind it; if items ran in
    // parallel, 2 and 3 would be pushed before 1.
    auto first = worker.run([&] {
        gate.wait();
        order.push_back(1);
    });
    auto second = worker.run([&] { order.push_back(2); });
    auto third = worker.run([&] {
        order.push_back(3);
        return order;
    });
    gate.open();
    // Only the last item is awaited, because its end implies the earlier two ended, which makes
    // reading order here fine.
    const auto outcome = awaitTask(std::move(third));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(*outcome.value, (std::vector<int> { 1, 2, 3 }));
}

TEST(SerialWorkerTest, ACancelledCallerStillResumesWithTheResultAndDropsIt)
{
    SerialWorker worker("test.worker");
    Gate gate;
    CancellationFlag flag;
    auto task = cancellableCaller(&worker, &gate, flag);
    // Cancelled while the work is still held at the gate, so cancelling cannot skip the work.
    flag.cancel();
    gate.open();
    const auto outcome = awaitTask(std::move(task));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.value->value, 42);
    EXPECT_TRUE(outcome.value->dropped);

    // Work queued behind a cancelled caller still runs.
    const auto next = awaitTask(worker.run([] { return 7; }));
    EXPECT_EQ(next.value, 7);
}

TEST(SerialWorkerTest, StoppingResumesEveryWaiter)
{
    auto worker = std::make_unique<SerialWorker>("test.worker");
    Gate started;
    Gate gate;
    // started opens once this item is running on the worker thread, so the stop below comes after
    // it left the queue.
    auto running = worker->run([&started, &gate] {
        started.open();
        gate.wait();
        return 1;
    });
    auto queued = worker->run([] { return 2; });
    ASSERT_TRUE(started.wait());
    gate.open();
    // Destroying the worker stops it; the running item finishes and the queued one either ran or
    // is failed with WorkerStopped.
    worker.reset();

    const auto first = awaitTask(std::move(running));
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.value, 1); // it had started: it finishes
    const auto second = awaitTask(std::move(queued));
    ASSERT_TRUE(second.finished);
    // Depending on timing it ran before the stop or was dropped; either way it resumed once.
    if (!second.value) {
        EXPECT_TRUE(test::exceptionAs<WorkerStopped>(second.error).has_value());
    }

    SerialWorker stopped("test.worker");
    // Work handed to an already stopped worker resumes at once with WorkerStopped instead of
    // waiting forever.
    stopped.stop();
    const auto late = awaitTask(stopped.run([] { return 3; }));
    ASSERT_TRUE(late.finished);
    EXPECT_TRUE(test::exceptionAs<WorkerStopped>(late.error).has_value());
}
