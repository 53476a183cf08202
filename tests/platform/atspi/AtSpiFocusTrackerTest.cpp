#include "ax/AtSpiFocusTracker.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

using Focus = AtSpiFocusTracker::Focus;

std::vector<QString> pathsOf(const std::vector<Focus>& focus)
{
    std::vector<QString> out;
    for (const auto& f : focus) {
        out.push_back(f.path);
    }
    return out;
}

// The events' word on who holds the focus: what kept it, and what lost it to nothing a moment ago
// (the reading shortcut's keyboard grab), not what lost it to another object or long ago.
TEST(AtSpiFocusTrackerTest, HoldersAreWhatKeptTheFocusOrLostItToNothingAMomentAgo)
{
    constexpr double kGrace = 3.0;
    // LibreOffice Writer under the grab: its document panel gained the focus after the paragraph,
    // and only the paragraph told of losing it.
    const std::vector<Focus> writer { { "panel", true, 10.0, 0 }, { "paragraph", false, 9.9, 12.0 } };
    EXPECT_EQ(
        pathsOf(AtSpiFocusTracker::holders(writer, 12.5, kGrace)), (std::vector<QString> { "panel", "paragraph" }));
    EXPECT_EQ(pathsOf(AtSpiFocusTracker::holders(writer, 15.0, kGrace)), (std::vector<QString> { "panel" }));

    // The focus went from a field to a button: the field lost it to the button.
    const std::vector<Focus> moved { { "button", true, 20.0, 0 }, { "field", false, 5.0, 20.0 } };
    EXPECT_EQ(pathsOf(AtSpiFocusTracker::holders(moved, 20.5, kGrace)), (std::vector<QString> { "button" }));

    // Only a loss was heard (the gain came before anyone listened): it still names the focus.
    const std::vector<Focus> lossOnly { { "view", false, 30.0, 30.0 } };
    EXPECT_EQ(pathsOf(AtSpiFocusTracker::holders(lossOnly, 30.1, kGrace)), (std::vector<QString> { "view" }));
    EXPECT_TRUE(AtSpiFocusTracker::holders({}, 1.0, kGrace).empty());
}

} // namespace
