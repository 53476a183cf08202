/*
 * Tests AccessibilityRelaunch, which hears the accessibility flag through a fake permission and
 * calls its relaunch callback when accessibility comes on, once per run and only while the reading
 * callback returns false. A change heard during a reading waits until readingChanged() reports
 * that the reading ended, and going off again before then drops it. Each table case sets the
 * starting flag, replays a list of steps and compares the running count of relaunches after every
 * step.
 */
#include "shell/AccessibilityRelaunch.h"

#include "ax/FakeAccessibilityPermission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sayloft {
namespace {

// One step of what happens while the program runs: the flag heard from the bus, or a reading
// starting or ending.
enum class Step { On, Off, ReadingStarts, ReadingEnds };

TEST(AccessibilityRelaunch, RelaunchesOnceWhenAccessibilityComesOnAndNoReadingRuns)
{
    const struct
    {
        const char* name;
        bool enabledAtStart;
        std::vector<Step> steps;
        // One running total per step, so the two lists must be equally long; for "off again before
        // the reading ended" the On during the reading is dropped by the Off and only the final On
        // counts.
        std::vector<int> relaunchesAfterEachStep;
    } cases[] = {
        { "Turn On in the guide", false, { Step::On }, { 1 } },
        { "the bus leaves and comes back", true, { Step::Off, Step::On }, { 0, 1 } },
        { "on from the start: nothing to do", true, { Step::Off }, { 0 } },
        { "off, and staying off", false, { Step::Off }, { 0 } },
        { "turned on during a reading: after it", false, { Step::ReadingStarts, Step::On, Step::ReadingEnds },
            { 0, 0, 1 } },
        { "the bus comes back during a reading", true,
            { Step::Off, Step::ReadingStarts, Step::On, Step::ReadingStarts, Step::ReadingEnds }, { 0, 0, 0, 0, 1 } },
        { "a reading that ends before accessibility comes on changes nothing", false,
            { Step::ReadingStarts, Step::ReadingEnds }, { 0, 0 } },
        { "once only, however often the bus comes back", false, { Step::On, Step::Off, Step::On, Step::ReadingEnds },
            { 1, 1, 1, 1 } },
        { "off again before the reading ended: due only once it is back", false,
            { Step::ReadingStarts, Step::On, Step::Off, Step::ReadingEnds, Step::On }, { 0, 0, 0, 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityPermission permission;
        permission.setEnabled(c.enabledAtStart);
        bool reading = false;
        int relaunches = 0;
        // The second argument is the flag at start; the reading lambda reads the local by
        // reference, so each step changes what the relaunch sees when it asks.
        AccessibilityRelaunch relaunch(
            permission, c.enabledAtStart, [&reading] { return reading; }, [&relaunches] { ++relaunches; });
        // Guards the table itself: a shorter count list would index past its end in the loop
        // below.
        ASSERT_EQ(c.steps.size(), c.relaunchesAfterEachStep.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            switch (c.steps[i]) {
            case Step::On:
            case Step::Off:
                // Setting the fake's flag is the bus's report; the relaunch hears it through the
                // permission, with no call of its own here.
                permission.setEnabled(c.steps[i] == Step::On);
                break;
            case Step::ReadingStarts:
            case Step::ReadingEnds:
                // The flag is updated before readingChanged() so that, when the relaunch asks
                // whether a reading runs, it gets the new answer.
                reading = c.steps[i] == Step::ReadingStarts;
                relaunch.readingChanged();
                break;
            }
            // Counts are cumulative, so a later 1 after a 1 means no second relaunch happened.
            EXPECT_EQ(relaunches, c.relaunchesAfterEachStep[i]);
        }
    }
}

// A launch check that found no answer reads on as if accessibility were on; the bus's first
// answer afterwards is no change of the user's.
TEST(AccessibilityRelaunch, TheFirstAnswerOfABusThatWasOnIsNoReason)
{
    FakeAccessibilityPermission permission;
    int relaunches = 0;
    // Started as if on, with no reading ever running, so only the flag's first answer is under
    // test.
    AccessibilityRelaunch relaunch(
        permission, true, [] { return false; }, [&relaunches] { ++relaunches; });
    permission.setEnabled(true);
    EXPECT_EQ(relaunches, 0);
    // isWaiting is false, so no relaunch is held back for a later reading's end either.
    EXPECT_FALSE(relaunch.isWaiting());
}

} // namespace
} // namespace sayloft
