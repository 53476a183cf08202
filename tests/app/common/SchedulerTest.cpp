/*
 * Tests two schedulers. ManualScheduler runs queued steps in time order while advance moves a
 * ManualClock forward. TimerScheduler runs steps later from the Qt event loop. Both drop a step
 * whose context QObject is destroyed before it is due.
 */
#include "common/Scheduler.h"

#include "Clock.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sayloft;

TEST(ManualSchedulerTest, RunsStepsInTimeOrderAsTheClockReachesThem)
{
    ManualClock clock(10.0);
    ManualScheduler scheduler(clock);
    QObject context;
    std::string log;
    // Builds steps that log their name and the clock time when they run; name is captured by copy
    // because it is a parameter of this outer lambda and would be gone by then.
    const auto at = [&](const char* name) {
        return [&, name] { log += std::string(name) + "@" + std::to_string(static_cast<int>(clock.now())) + " "; };
    };
    scheduler.schedule(5.0, &context, at("b"));
    scheduler.schedule(2.0, &context, [&] {
        log += "a@" + std::to_string(static_cast<int>(clock.now())) + " ";
        // Scheduled from inside a running step at 12, so it is due at 13 and still runs within the
        // same advance.
        scheduler.schedule(1.0, &context, at("c")); // due at 13, inside this advance
    });
    // Due at 15 like b, so this checks that equal times run in the order they were scheduled.
    scheduler.schedule(5.0, &context, at("b2"));
    // A negative delay counts as due now, at 10, ahead of a at 12.
    scheduler.schedule(-3.0, &context, at("now"));
    // Moves the clock from 10 to 14, running now, a and c; b and b2 at 15 stay queued.
    scheduler.advance(4.0);
    EXPECT_EQ(log, "now@10 a@12 c@13 ");
    EXPECT_EQ(clock.now(), 14.0);
    scheduler.advance(1.0);
    EXPECT_EQ(log, "now@10 a@12 c@13 b@15 b2@15 ");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualSchedulerTest, DropsAStepWhoseContextIsGone)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    auto context = std::make_unique<QObject>();
    bool ran = false;
    scheduler.schedule(1.0, context.get(), [&] { ran = true; });
    // Destroying the context before its step is due means advance runs nothing for it.
    context.reset();
    scheduler.advance(2.0);
    EXPECT_FALSE(ran);
}

TEST(TimerSchedulerTest, RunsAStepLaterFromTheEventLoopUnlessItsContextIsGone)
{
    TimerScheduler scheduler;
    QObject context;
    auto gone = std::make_unique<QObject>();
    bool ran = false;
    bool dropped = true;
    scheduler.schedule(0.0, &context, [&] { ran = true; });
    scheduler.schedule(0.0, gone.get(), [&] { dropped = false; });
    gone.reset();
    // A zero delay still does not run synchronously; the step waits for qWaitFor to spin the event
    // loop.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    EXPECT_TRUE(dropped);
}
