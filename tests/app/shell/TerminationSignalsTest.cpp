#include "shell/TerminationSignals.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include <signal.h>

namespace sayloft {
namespace {

// Whether `number` has its default action (ending the process) at the moment.
bool endsTheProcess(int number)
{
    struct sigaction current
    {
    };
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

TEST(TerminationSignalsTest, EachRequestToEndArrivesOnTheLoopWhileItLivesAndEndsTheProcessAfterwards)
{
    const std::vector<int> numbers { SIGTERM, SIGINT, SIGHUP };
    {
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.isCatching());
        // A second one in the same process would take the handler from the first.
        TerminationSignals second;
        EXPECT_FALSE(second.isCatching());

        std::vector<int> received;
        QObject::connect(
            &watcher, &TerminationSignals::received, [&received](int number) { received.push_back(number); });
        for (const int number : numbers) {
            SCOPED_TRACE(number);
            ASSERT_EQ(::raise(number), 0);
            // Still running: the request waits for the loop.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty() && received.back() == number; }, 5000));
        }
        EXPECT_EQ(received, numbers);
    }
    for (const int number : numbers)
        EXPECT_TRUE(endsTheProcess(number)) << number;
}

} // namespace
} // namespace sayloft
