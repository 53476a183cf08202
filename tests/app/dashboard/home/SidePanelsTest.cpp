/*
 * Exercises the Home side panels QuickSwitches, UpNext and TopAppsPanel against a
 * CoordinatorHarness that provides a coordinator, settings and a queue. The tests click the
 * panels' own buttons, found by object name, and then read back the harness's settings, the
 * coordinator's playing state or the navigation page, so each panel is judged by its effect on
 * that shared state. TopAppsPanel needs only an icon cache, a locale and entries with a time to
 * count from.
 */
#include "dashboard/home/SidePanels.h"

#include "coordinator/CoordinatorHarness.h"
#include "dashboard/DashboardNav.h"
#include "ui/AppIconCache.h"
#include "ui/Switch.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// A saved highlight; the queue keeps one item per text, so each gets its own.
QueueItem saved(const char* id)
{
    // The second field is set 60 s before the harness's start time, and the id is folded into the
    // text so no two items share it.
    return QueueItem { id, CoordinatorHarness::kStartDate - 60.0, u"Firefox", std::u16string(u"firefox-esr"),
        u"A saved highlight, " + QString::fromLatin1(id).toStdU16String(), false };
}

// Only a stored key together with a chosen voice enables the switch; the note label is visible
// exactly when the switch is disabled, and clicking an enabled switch turns elevenEnabled() on.
TEST(SidePanelsTest, ElevenLabsSwitchOpensWithAKeyAndAVoice)
{
    struct Case
    {
        bool key;
        bool voice;
        bool enabled;
    };
    const Case cases[]
        = { { false, false, false }, { true, false, false }, { false, true, false }, { true, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key ? "key" : "no key") + ", " + (c.voice ? "voice" : "no voice"));
        CoordinatorHarness h;
        if (c.key) {
            // The key is stored before start() and the voice set after it, with a fresh harness
            // for each case.
            h.storeElevenKey();
        }
        h.start();
        if (c.voice) {
            h.settings().setElevenVoiceID(std::string("voice-1"));
        }
        QuickSwitches panel(h.coordinator(), h.settings());
        panel.show();
        // Delivers posted events before the switch and the note are checked.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(panel.elevenSwitch()->isEnabled(), c.enabled);
        auto* note = panel.findChild<QLabel*>("elevenNoteLabel");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisibleTo(&panel), !c.enabled);
        if (c.enabled) {
            panel.elevenSwitch()->click();
            EXPECT_TRUE(h.settings().elevenEnabled());
        }
    }
}

// After "Play all 2" the queue is playing, the button reads "Playing…" and is disabled, yet
// opening the queue still moves the navigation; stopping brings the old title back. The button is
// looked up again by name before each read instead of keeping the first pointer.
TEST(SidePanelsTest, WhileTheQueuePlaysThePlayButtonWaitsAndTheQueueStillOpens)
{
    CoordinatorHarness h;
    h.start();
    DashboardNav nav;
    AppIconCache icons;
    h.coordinator().queue().add(saved("ITEM-1"));
    h.coordinator().queue().add(saved("ITEM-2"));
    UpNext panel(h.coordinator(), h.settings(), h.coordinator().queue(), nav, icons);
    auto* play = panel.findChild<QAbstractButton*>("upNextPlayButton");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->text(), QStringLiteral("Play all 2"));
    play->click();
    ASSERT_TRUE(h.coordinator().queuePlayingID().has_value());
    play = panel.findChild<QAbstractButton*>("upNextPlayButton");
    EXPECT_EQ(play->text(), QStringLiteral("Playing…"));
    EXPECT_FALSE(play->isEnabled());
    panel.findChild<QAbstractButton*>("upNextOpenQueueButton")->click();
    EXPECT_EQ(nav.page(), DashboardNav::Page::Queue);
    h.coordinator().stop();
    EXPECT_EQ(panel.findChild<QAbstractButton*>("upNextPlayButton")->text(), QStringLiteral("Play all 2"));
}

TEST(SidePanelsTest, MostHeardHidesWithNothingThisWeekAndScalesAgainstTheFirst)
{
    AppIconCache icons;
    TopAppsPanel panel(icons, QLocale(QLocale::English, QLocale::UnitedStates));
    const double now = CoordinatorHarness::kStartDate;
    auto listen = [&](const char16_t* app, double secondsBack, std::int64_t words) {
        return ListenEntry { "L", now - secondsBack, app, words, 1.0, false, std::nullopt };
    };
    // 604800 s is exactly seven days, the boundary that is left out, so nothing remains and the
    // panel hides.
    panel.setEntries({ listen(u"Old", 604800.0, 900) }, now); // exactly seven days: not counted
    EXPECT_TRUE(panel.isHidden());

    // The 34 words at 604799 s still count, so Firefox totals 1200 + 34 = 1,234; rows come largest
    // first and are named with US-grouped counts.
    panel.setEntries({ listen(u"Firefox", 10, 1200), listen(u"Mail", 20, 300), listen(u"Firefox", 604799.0, 34) }, now);
    EXPECT_FALSE(panel.isHidden());
    auto rows = panel.findChildren<QWidget*>("topAppRowWidget");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Firefox, 1,234"));
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("Mail, 300"));
}

} // namespace
} // namespace sayloft::test
