/*
 * Checks the Home page's text helpers in HomeText as pure functions of their inputs: the greeting
 * by hour, the streak line and its accent, the pace line, the spoken total, the play button's
 * title and the width of a most-heard bar. One test feeds a real StatsStore instead, backed by
 * JSON defaults in a temporary folder and a constant clock, so the pace line is checked against
 * the store's own point at which an average pace exists. Each table-driven test tags its case with
 * SCOPED_TRACE so a failure names the input that broke.
 */
#include "dashboard/home/HomeText.h"

#include "Calendar.h"
#include "defaults/JsonFileDefaults.h"
#include "settings/StatsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The hours sit on both sides of each switch (4 and 5, 11 and 12, 16 and 17), so the small hours
// from 0 through 4 count as evening, the same as 17 through 23.
TEST(HomeTextTest, GreetingChangesAtTheHourBoundaries)
{
    struct Case
    {
        int hour;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "Good evening" },
        { 4, "Good evening" },
        { 5, "Good morning" },
        { 11, "Good morning" },
        { 12, "Good afternoon" },
        { 16, "Good afternoon" },
        { 17, "Good evening" },
        { 23, "Good evening" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        EXPECT_EQ(HomeText::greeting(c.hour), QString::fromUtf8(c.expected));
    }
}

// Zero is the only streak without the accent and has its own wording; from 1 up, the count is put
// in front of "-day streak".
TEST(HomeTextTest, StreakTextAndAccent)
{
    struct Case
    {
        std::int64_t streak;
        const char* text;
        bool accented;
    };
    const Case cases[] = {
        { 0, "No streak yet", false }, { 1, "1-day streak", true }, { 2, "2-day streak", true },
        { 12, "12-day streak", true }, { 1234, "1234-day streak", true }, // plain digits, no grouping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streak);
        EXPECT_EQ(HomeText::streakText(c.streak), QString::fromUtf8(c.text));
        EXPECT_EQ(HomeText::isStreakAccented(c.streak), c.accented);
    }
}

// No average pace gives no line at all rather than an empty string, and any given pace is printed
// as a plain integer.
TEST(HomeTextTest, PaceLineOnlyWithAnAveragePace)
{
    EXPECT_EQ(HomeText::paceText(std::nullopt), std::nullopt);
    EXPECT_EQ(HomeText::paceText(180), QStringLiteral("180 words a minute"));
    EXPECT_EQ(HomeText::paceText(1500), QStringLiteral("1500 words a minute"));
}

// The hero's third fact follows the store's average pace: absent up to 20 s listened in all.
TEST(HomeTextTest, PaceLineAppearsOnceMoreThanTwentySecondsWereHeard)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    JsonFileDefaults defaults(folder.filePath("config").toStdString(), folder.filePath("data").toStdString());
    LocalCalendar calendar;
    // The clock returns one constant value, so every record lands at the same moment.
    StatsStore stats(defaults, calendar, [] { return 800'000'000.0; });
    // 60 words over 19.5 s stays below the 20 s total, so there is no average yet.
    stats.record(60, 19.5);
    EXPECT_EQ(HomeText::paceText(stats.averageWPM()), std::nullopt);
    stats.record(0, 0.5); // exactly 20 s
    EXPECT_EQ(HomeText::paceText(stats.averageWPM()), std::nullopt);
    // That brings the total to 20.25 s: 60 words in 20.25 s is 177.8 a minute, shown as 178, so
    // the pace is rounded to the nearest word.
    stats.record(0, 0.25);
    EXPECT_EQ(HomeText::paceText(stats.averageWPM()), QStringLiteral("178 words a minute"));
}

TEST(HomeTextTest, TotalIsAnnouncedInPlainDigits)
{
    // Even millions come out without separators, and zero is still announced.
    EXPECT_EQ(HomeText::totalAccessibleName(2'345'678), QStringLiteral("2345678 words listened"));
    EXPECT_EQ(HomeText::totalAccessibleName(0), QStringLiteral("0 words listened"));
}

// One unlistened item reads "Play it" and more read "Play all N"; while playing, the count no
// longer matters.
TEST(HomeTextTest, PlayTitleForOneManyAndPlaying)
{
    struct Case
    {
        std::size_t unlistened;
        bool playing;
        const char* expected;
    };
    const Case cases[] = {
        { 1, false, "Play it" },
        { 2, false, "Play all 2" },
        { 3, false, "Play all 3" },
        { 1200, false, "Play all 1200" },
        { 1, true, "Playing…" },
        { 3, true, "Playing…" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(HomeText::playTitle(c.unlistened, c.playing), QString::fromUtf8(c.expected));
    }
}

// Expected width is width × total ÷ scale with a floor of 4: 240 × 300 ÷ 900 = 80, 240 × 1 ÷ 900 ≈
// 0.27 is raised to 4, and a scale of 0 counts as 1 rather than dividing by zero.
TEST(HomeTextTest, MostHeardBarsScaleAgainstTheFirstWithAFloorOfFour)
{
    struct Case
    {
        double width;
        std::int64_t total;
        std::int64_t scale;
        double expected;
    };
    const Case cases[] = {
        { 240.0, 900, 900, 240.0 },
        { 240.0, 300, 900, 80.0 },
        { 240.0, 1, 900, 4.0 }, // a sliver still shows
        { 240.0, 0, 0, 4.0 }, // every total 0: scaled against 1
        { 240.0, 0, 1, 4.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_DOUBLE_EQ(HomeText::topAppBarWidth(c.width, c.total, c.scale), c.expected);
    }
}

} // namespace
} // namespace sayloft
