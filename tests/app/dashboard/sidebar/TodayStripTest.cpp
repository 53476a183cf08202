/*
 * Tests the today strip, which shows today's word count with a caption and seven bars for the last
 * seven days. It runs over a real StatsStore whose clock is the fixture's date field. heard()
 * moves that clock back, records words and restores it, so a test can fill earlier days, and the
 * strip is expected to redraw on the store's changes. Bars are checked through their rectangles,
 * the static TodayStrip::bars fill rules and pixels of a grabbed panel.
 */
#include "dashboard/sidebar/TodayStrip.h"

#include "Calendar.h"
#include "defaults/FakeDefaults.h"
#include "settings/StatsStore.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Seconds in a day, used to step the clock by whole days.
constexpr double kDay = 86400.0;
// A fixed clock reading in seconds, so results never depend on the real time.
constexpr double kNoon = 795182400.0; // 2026-03-14 12:00 UTC

// The strip over a real stats store whose clock is `date`, on a forced-dark panel.
struct TodayStripTest : ::testing::Test
{
    TodayStripTest()
    {
        Theme::forceDark(&panel);
        auto* layout = new QVBoxLayout(&panel);
        strip = new TodayStrip(
            stats, calendar, [this] { return date; }, &panel);
        // US English fixes the thousands separator to a comma for the count.
        strip->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        layout->addWidget(strip);
        panel.resize(204, 80);
        panel.show();
    }
    // Words heard `daysAgo` days before today (the strip redraws at that moment's date).
    void heard(int daysAgo, std::int64_t words)
    {
        // The clock is restored at once, so only the recording happens at the earlier date.
        const double today = date;
        date = today - daysAgo * kDay;
        stats.record(words, 60);
        date = today;
    }
    QString count() const { return strip->findChild<QLabel*>(QStringLiteral("todayCountLabel"))->text(); }
    QString caption() const { return strip->findChild<QLabel*>(QStringLiteral("todayCaptionLabel"))->text(); }
    std::vector<qreal> heights() const
    {
        std::vector<qreal> result;
        for (const QRectF& rect : strip->barRects()) {
            result.push_back(rect.height());
        }
        return result;
    }

    double date = kNoon;
    FakeDefaults defaults;
    LocalCalendar calendar;
    // Declared after date, defaults and calendar, which it is built from.
    StatsStore stats { defaults, calendar, [this] { return date; } };
    QWidget panel;
    TodayStrip* strip = nullptr;
};

TEST_F(TodayStripTest, NothingHeardShowsZeroAndSevenEmptyBars)
{
    EXPECT_EQ(count(), QStringLiteral("0"));
    EXPECT_EQ(caption(), QStringLiteral("words today"));
    // Every bar of an empty week has the 3.0 floor height.
    EXPECT_EQ(heights(), std::vector<qreal>(7, 3.0));
    EXPECT_EQ(strip->accessibleName(), QStringLiteral("0 words today"));
}

TEST_F(TodayStripTest, CountsTodayWithGroupingAndOneWordInTheSingular)
{
    heard(0, 1);
    EXPECT_EQ(count(), QStringLiteral("1"));
    EXPECT_EQ(caption(), QStringLiteral("word today"));
    // 12344 more words make 12,345 for the day.
    heard(0, 12344);
    EXPECT_EQ(count(), QStringLiteral("12,345"));
    EXPECT_EQ(caption(), QStringLiteral("words today"));
    EXPECT_EQ(strip->accessibleName(), QStringLiteral("12345 words today")); // plain digits
}

TEST_F(TodayStripTest, BarHeightsFollowTheSquareRootOfTheWeeksPeakAndSitOnOneLine)
{
    heard(6, 400); // the peak
    heard(3, 100); // a quarter of it
    heard(1, 1);
    heard(0, 25);
    // Heights follow 4 + 22 * sqrt(words / peak), with 3 for an empty day. 400 words give 26, 100
    // give 0.5 * 22 + 4 = 15, 25 give 0.25 * 22 + 4 = 9.5, and 1 word gives 5.1. Bar 0 is six days
    // ago and bar 6 is today.
    const std::vector<qreal> h = heights();
    ASSERT_EQ(h.size(), 7u);
    EXPECT_DOUBLE_EQ(h[0], 26.0);
    EXPECT_DOUBLE_EQ(h[3], 15.0);
    EXPECT_DOUBLE_EQ(h[2], 3.0);
    EXPECT_GE(h[5], 4.0); // a day with words is never below 4
    EXPECT_DOUBLE_EQ(h[6], 0.25 * 22 + 4);
    const auto rects = strip->barRects();
    for (const QRectF& rect : rects) {
        EXPECT_DOUBLE_EQ(rect.bottom(), rects.front().bottom());
        EXPECT_DOUBLE_EQ(rect.width(), 5.0);
    }
    // Bars are 5 wide with a gap of 3 between them.
    EXPECT_DOUBLE_EQ(rects[1].left() - rects[0].right(), 3.0);
}

TEST_F(TodayStripTest, TodayIsTheLastOpaqueBarEarlierDaysAreFainter)
{
    // The last pair is today. An earlier day with words is Earlier, a day without words is Empty,
    // and today with no words stays Empty rather than Today.
    const auto fills = TodayStrip::bars({ { 0, 4 }, { 1, 0 }, { 2, 4 } });
    EXPECT_EQ(fills[0].fill, TodayStrip::BarFill::Earlier);
    EXPECT_EQ(fills[1].fill, TodayStrip::BarFill::Empty);
    EXPECT_EQ(fills[2].fill, TodayStrip::BarFill::Today);
    EXPECT_EQ(TodayStrip::bars({ { 0, 4 }, { 1, 0 } }).back().fill, TodayStrip::BarFill::Empty);

    heard(2, 50);
    heard(0, 50); // the strip redraws for the store's change at the current date
    const QImage image = panel.grab().toImage();
    const auto rects = strip->barRects();
    const QPoint offset = strip->pos();
    const auto sample = [&](const QRectF& rect) { return image.pixelColor((rect.center() + offset).toPoint()); };
    const QColor coral = Theme::color(ThemeColor::Coral, Appearance::Dark);
    // Bar 6 is today, bar 4 is two days ago and bar 5 is the empty day between.
    EXPECT_EQ(sample(rects[6]).rgb(), coral.rgb());
    EXPECT_NE(sample(rects[4]).rgb(), coral.rgb()); // 0.7 over ink
    EXPECT_GT(sample(rects[4]).red(), sample(rects[5]).red());
}

} // namespace
} // namespace sayloft
