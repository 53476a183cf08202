#include "HoldTapGesture.h"
#include "Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace sayloft;
using Action = HoldTapGesture::Action;

namespace sayloft {
void PrintTo(const HoldTapGesture::Action& action, std::ostream* os)
{
    static const char* const names[]
        = { "begin", "openGate", "stop", "holdForSecondTap", "continueLatched", "tripleTap" };
    *os << names[static_cast<int>(action.kind)];
    if (action.kind == Action::Kind::Begin) {
        *os << (action.gated ? " gated" : " ungated");
    }
}
} // namespace sayloft

namespace {

enum class Event { Down, DownIdle, Up, HoldTimer, WindowTimer, ReadingEnded };

struct Step
{
    Event event;
    double at;
    std::optional<Action> expected;
    std::optional<bool> latchedAfter = std::nullopt;
};

struct Scenario
{
    std::string name;
    bool instantStart;
    bool tripleTapEnabled;
    std::vector<Step> steps;
};

const std::optional<Action> none = std::nullopt;

// Every scenario uses the reading key's standard timings: hold 0.15 s, double tap 0.35 s, instant tap 0.3 s.
// Down means a press while a reading is active, DownIdle a press while none is.
const std::vector<Scenario> scenarios = {
    { "hold: held past the threshold opens the gate, release stops", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::HoldTimer, 10.15, Action::openGate() },
            { Event::Up, 10.5, Action::stop(), false } } },
    { "hold: timer 4 ms early still opens the gate", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::HoldTimer, 10.146, Action::openGate() } } },
    { "hold: timer 10 ms early does nothing", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::HoldTimer, 10.14, none } } },
    { "hold: a release exactly at the threshold is a hold, not a tap", false, false,
        { { Event::DownIdle, 0.0, Action::begin(true) }, { Event::Up, 0.15, Action::stop() },
            { Event::DownIdle, 0.2, Action::begin(true) } } },
    { "hold: a hold release is no tap for a following press", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.2, Action::stop() },
            { Event::DownIdle, 10.4, Action::begin(true) } } },
    { "hold: double tap latches, the next press stops and its release is swallowed", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.4, Action::begin(false) }, { Event::HoldTimer, 10.55, none },
            { Event::Up, 10.6, none, true }, { Event::Down, 12.0, Action::stop(), false },
            { Event::HoldTimer, 12.15, none }, { Event::Up, 12.3, none, false } } },
    { "hold: a press later than the window after a tap is a new gated reading", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.5, Action::begin(true) } } },
    { "hold: key repeat and a stray release give nothing", false, false,
        { { Event::Up, 9.0, none }, { Event::DownIdle, 10.0, Action::begin(true) }, { Event::DownIdle, 10.03, none },
            { Event::DownIdle, 10.06, none }, { Event::Up, 10.3, Action::stop() }, { Event::Up, 10.4, none } } },
    { "hold: after the reading ended a latched press begins anew", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.3, Action::begin(false) }, { Event::Up, 10.4, none, true },
            { Event::ReadingEnded, 11.0, none, false }, { Event::Down, 12.0, Action::begin(true) } } },
    { "hold: a latched press with no reading active begins anew", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.3, Action::begin(false) }, { Event::Up, 10.4, none, true },
            { Event::DownIdle, 12.0, Action::begin(true), false } } },
    { "triple taps off: a quick third press still stops", false, false,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.2, Action::begin(false) }, { Event::Up, 10.3, none },
            { Event::Down, 10.4, Action::stop() } } },
    { "triple taps on: a third press within the window", false, true,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.2, Action::begin(false) }, { Event::Up, 10.3, none },
            { Event::Down, 10.4, Action::tripleTap() } } },
    { "triple taps on: a third press after the window stops", false, true,
        { { Event::DownIdle, 10.0, Action::begin(true) }, { Event::Up, 10.1, Action::stop() },
            { Event::DownIdle, 10.2, Action::begin(false) }, { Event::Up, 10.3, none },
            { Event::Down, 10.7, Action::stop() } } },
    { "instant: a long press reads while held", true, false,
        { { Event::DownIdle, 0.0, Action::begin(false) }, { Event::HoldTimer, 0.15, Action::openGate() },
            { Event::Up, 0.3, Action::stop() } } },
    { "instant: a quick tap waits, the window timer stops", true, false,
        { { Event::DownIdle, 19.9, Action::begin(false) }, { Event::Up, 20.0, Action::holdForSecondTap() },
            { Event::WindowTimer, 20.34, none }, { Event::WindowTimer, 20.346, Action::stop() },
            { Event::WindowTimer, 20.4, none }, { Event::DownIdle, 20.5, Action::begin(false) } } },
    { "instant: a second tap within the window continues latched", true, false,
        { { Event::DownIdle, 19.9, Action::begin(false) }, { Event::Up, 20.0, Action::holdForSecondTap() },
            { Event::Down, 20.2, Action::continueLatched() }, { Event::WindowTimer, 20.35, none },
            { Event::Up, 20.3, none, true }, { Event::Down, 21.0, Action::stop() },
            { Event::Up, 21.1, none, false } } },
    { "instant: a reading that ends while waiting forgets the tap", true, false,
        { { Event::DownIdle, 19.9, Action::begin(false) }, { Event::Up, 20.0, Action::holdForSecondTap() },
            { Event::ReadingEnded, 20.1, none }, { Event::WindowTimer, 20.35, none },
            { Event::DownIdle, 20.2, Action::begin(false) } } },
};

} // namespace

TEST(HoldTapGestureTest, Scenarios)
{
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        HoldTapGesture gesture(
            HoldTapGesture::kStandardHoldThreshold, HoldTapGesture::kStandardDoubleTapWindow, scenario.instantStart);
        gesture.setTripleTapEnabled(scenario.tripleTapEnabled);
        ManualClock clock;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            clock.set(step.at);
            std::optional<Action> actual;
            switch (step.event) {
            case Event::Down:
                actual = gesture.keyDown(clock.now(), true);
                break;
            case Event::DownIdle:
                actual = gesture.keyDown(clock.now(), false);
                break;
            case Event::Up:
                actual = gesture.keyUp(clock.now());
                break;
            case Event::HoldTimer:
                actual = gesture.holdTimerFired(clock.now());
                break;
            case Event::WindowTimer:
                actual = gesture.secondTapWindowExpired(clock.now());
                break;
            case Event::ReadingEnded:
                gesture.readingEnded();
                break;
            }
            EXPECT_EQ(actual, step.expected);
            if (step.latchedAfter) {
                EXPECT_EQ(gesture.isLatched(), *step.latchedAfter);
            }
        }
    }
}

TEST(HoldTapGestureTest, InstantStartCanChangeBetweenPressAndRelease)
{
    HoldTapGesture gesture(0.15, 0.35, false);
    EXPECT_EQ(gesture.instantTapMax(), 0.3);
    EXPECT_EQ(gesture.keyDown(1.0, false), Action::begin(true));
    gesture.setInstantStart(true);
    // A 0.2 s press is a tap in instant mode, so it waits for a second tap instead of stopping.
    EXPECT_EQ(gesture.keyUp(1.2), Action::holdForSecondTap());
    EXPECT_EQ(gesture.keyDown(1.3, true), Action::continueLatched());
}

TEST(HoldTapGestureTest, ActionsCompareTheGateOnlyForBegin)
{
    EXPECT_NE(Action::begin(true), Action::begin(false));
    EXPECT_EQ(Action::stop(), (Action { Action::Kind::Stop, true }));
    EXPECT_NE(Action::stop(), Action::openGate());
}
