#include "KeyCommandOrder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sayloft {
void PrintTo(const KeyCommandOrder::Event& event, std::ostream* os)
{
    *os << (event.transition == KeyCommandOrder::Transition::Press ? "press@" : "release@") << event.at;
}
} // namespace sayloft

namespace {

using sayloft::KeyCommandOrder;
using Event = KeyCommandOrder::Event;
constexpr auto kPress = KeyCommandOrder::Transition::Press;
constexpr auto kRelease = KeyCommandOrder::Transition::Release;

struct Arrival
{
    KeyCommandOrder::Transition transition;
    double startedAt;
};

struct Case
{
    std::string name;
    std::vector<Arrival> arrivals; // in the order they reach the program
    std::vector<Event> events; // what the gesture is given, in order
    bool downAfter;
};

TEST(KeyCommandOrderTest, PressesAndReleasesComeOutInTheOrderTheKeyMoved)
{
    const std::vector<Case> cases = {
        { "a hold in order", { { kPress, 1.0 }, { kRelease, 2.5 } }, { { kPress, 1.0 }, { kRelease, 2.5 } }, false },
        { "a tap whose release arrived first", { { kRelease, 1.08 }, { kPress, 1.0 } },
            { { kPress, 1.0 }, { kRelease, 1.08 } }, false },
        { "a double tap, its second pair swapped",
            { { kPress, 1.0 }, { kRelease, 1.08 }, { kRelease, 1.3 }, { kPress, 1.22 } },
            { { kPress, 1.0 }, { kRelease, 1.08 }, { kPress, 1.22 }, { kRelease, 1.3 } }, false },
        { "a press whose release never came: the next press ends the hold first",
            { { kPress, 1.0 }, { kPress, 9.0 } }, { { kPress, 1.0 }, { kRelease, 9.0 }, { kPress, 9.0 } }, true },
        { "a release with no press before it, then a later press holds",
            { { kRelease, 1.0 }, { kPress, 5.0 } }, { { kPress, 5.0 } }, true },
        { "a press that started before the one holding the key came late",
            { { kPress, 2.0 }, { kPress, 1.5 }, { kRelease, 2.5 } }, { { kPress, 2.0 }, { kRelease, 2.5 } }, false },
        { "a release older than the press that holds the key",
            { { kPress, 2.0 }, { kRelease, 1.9 }, { kRelease, 3.0 } }, { { kPress, 2.0 }, { kRelease, 3.0 } },
            false },
        { "a second release with the key up waits, and a later press is no tap",
            { { kPress, 1.0 }, { kRelease, 1.1 }, { kRelease, 1.2 }, { kPress, 4.0 } },
            { { kPress, 1.0 }, { kRelease, 1.1 }, { kPress, 4.0 } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCommandOrder order;
        std::vector<Event> events;
        for (const Arrival& arrival : c.arrivals) {
            const std::vector<Event> out
                = arrival.transition == kPress ? order.press(arrival.startedAt) : order.release(arrival.startedAt);
            events.insert(events.end(), out.begin(), out.end());
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(order.isDown(), c.downAfter);
    }
}

} // namespace
