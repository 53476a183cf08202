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

// What a search found is kept while the application tells of no focus change. LibreOffice's
// window tells again that it has the focus each time the reading shortcut is released; that is no
// change, while a gain by another object, a loss, or the application leaving is.
TEST(AtSpiFocusTrackerTest, ASearchedFocusIsKeptUntilTheApplicationTellsOfAChange)
{
    const QString app = QStringLiteral(":1.4");
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, bool>> told; // after the search, before the next reading
        bool kept;
    };
    const std::vector<Case> cases {
        { "nothing told", {}, true },
        { "the window again", { { "window", true }, { "window", true } }, true },
        { "a loss told again", { { "paragraph", false } }, true },
        { "another object", { { "field", true } }, false },
        { "the window lost it", { { "window", false } }, false },
        { "the window lost it and has it back", { { "window", false }, { "window", true } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtSpiFocusTracker tracker;
        tracker.record(app, QStringLiteral("paragraph"), true);
        tracker.record(app, QStringLiteral("paragraph"), false);
        tracker.record(app, QStringLiteral("window"), true);
        tracker.rememberSearched(app, QStringLiteral("panel"), tracker.changesTold(app));
        EXPECT_EQ(tracker.searched(app), QStringLiteral("panel"));
        for (const auto& [path, focused] : c.told) {
            tracker.record(app, QString::fromLatin1(path), focused);
        }
        EXPECT_EQ(tracker.searched(app).has_value(), c.kept);
        EXPECT_FALSE(tracker.searched(QStringLiteral(":1.5")).has_value());
    }

    // A change told while the search ran: what it found may be stale, and is not kept.
    AtSpiFocusTracker tracker;
    const auto before = tracker.changesTold(app);
    tracker.record(app, QStringLiteral("field"), true);
    tracker.rememberSearched(app, QStringLiteral("panel"), before);
    EXPECT_FALSE(tracker.searched(app).has_value());
    tracker.rememberSearched(app, QStringLiteral("panel"), tracker.changesTold(app));
    tracker.recordLeft(app);
    EXPECT_FALSE(tracker.searched(app).has_value());
}

} // namespace
