/*
 * Drives a ListeningChart widget built with a US English locale and UTC, feeding it day lists that
 * end on 8 January 2026 and checking its caption, axis labels, range picker, the range it asks for
 * and its accessible names. The fixture hovers a bar by sending a button-less mouse move to the
 * centre of that column as ChartBars reports it in its geometry, so the chart must have laid out
 * its columns first. formats is declared before chart, so it is built first and destroyed last,
 * which the chart's constructor and lifetime depend on.
 */
#include "dashboard/home/ListeningChart.h"

#include "ReferenceDate.h"
#include "dashboard/home/ChartBars.h"
#include "ui/Format.h"
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Days ending on Thursday 8 January 2026 (UTC), with the given words, oldest first.
std::vector<ListeningStats::Day> daysEndingJan8(std::vector<std::int64_t> words)
{
    // Words are given oldest first, so entry i is dated n − 1 − i days before 8 January.
    std::vector<ListeningStats::Day> days;
    const QDate last(2026, 1, 8);
    const auto n = static_cast<qint64>(words.size());
    for (qint64 i = 0; i < n; ++i) {
        // With three words, i − n + 1 runs −2, −1, 0, giving 6, 7 and 8 January.
        const QDate date = last.addDays(i - n + 1);
        // Each day is keyed by the Unix time of its UTC midnight, in the same zone the chart is
        // built with.
        const double unix = static_cast<double>(date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
        days.push_back({ ReferenceDate::fromUnix(unix), words[static_cast<std::size_t>(i)] });
    }
    return days;
}

class ListeningChartTest : public ::testing::Test
{
protected:
    ListeningChartTest()
        : chart(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(), formats)
    {
        // A fixed size gives the bars a definite layout for hover() and for the column checks.
        chart.resize(520, 210);
    }

    void hover(int index)
    {
        ChartBars* bars = chart.bars();
        // index must be below the number of columns the chart is currently showing.
        const QPointF point = bars->geometry().columns[static_cast<std::size_t>(index)].column.center();
        QMouseEvent move(
            QEvent::MouseMove, point, bars->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bars, &move);
    }

    SegmentedControl* picker() const { return chart.findChild<SegmentedControl*>("chartRangeSegmentedControl"); }

    FormatCache formats; // outlives the chart
    ListeningChart chart;
};

// The seven days sum to 1,000 words; hovering the third column (Sunday 4 January) swaps the
// caption for that day and its count, draws that column at 0.82 while the last falls to 0.4, and a
// Leave event brings the total back.
TEST_F(ListeningChartTest, CaptionShowsTheTotalOrTheHoveredDay)
{
    chart.setDays(daysEndingJan8({ 100, 0, 120, 80, 200, 0, 500 }), 7);
    chart.show();
    EXPECT_EQ(chart.caption(), QStringLiteral("1,000 words in the last 7 days"));
    hover(2); // Sunday 4 January
    EXPECT_EQ(chart.caption(), QStringLiteral("Sunday, Jan 4: 120 words"));
    const ChartGeometry g = chart.bars()->geometry();
    EXPECT_DOUBLE_EQ(g.columns[2].opacity, 0.82);
    EXPECT_DOUBLE_EQ(g.columns[6].opacity, 0.4);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.bars(), &leave);
    EXPECT_EQ(chart.caption(), QStringLiteral("1,000 words in the last 7 days"));
}

// Only ranges 7 and 30 select a picker segment (0 and 1); 14 and 0 leave it at −1. Seven days name
// every weekday with the last as Today, while longer ranges label just the first date and Today,
// and no days leave the first label empty.
TEST_F(ListeningChartTest, RangeSetsLabelsAndPicker)
{
    struct Case
    {
        int range;
        int dayCount;
        int segment;
        QStringList labels;
        const char* caption;
    };
    const Case cases[] = {
        { 7, 7, 0,
            { QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun"), QStringLiteral("Mon"),
                QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Today") },
            "7 words in the last 7 days" },
        { 30, 30, 1, { QStringLiteral("Dec 10"), QStringLiteral("Today") }, "30 words in the last 30 days" },
        { 14, 14, -1, { QStringLiteral("Dec 26"), QStringLiteral("Today") }, "14 words in the last 14 days" },
        { 0, 0, -1, { QString(), QStringLiteral("Today") }, "0 words in the last 0 days" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // Every day gets 1 word, so each caption's total equals its day count, as the expected
        // captions show.
        chart.setDays(daysEndingJan8(std::vector<std::int64_t>(static_cast<std::size_t>(c.dayCount), 1)), c.range);
        EXPECT_EQ(chart.labels(), c.labels);
        EXPECT_EQ(picker()->currentIndex(), c.segment);
        EXPECT_EQ(chart.caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(chart.bars()->geometry().columns.size(), static_cast<std::size_t>(c.dayCount));
    }
}

// Clicking the second of the picker's two buttons emits rangeChosen once with 30, while the chart
// itself still shows 7 days.
TEST_F(ListeningChartTest, PickerAsksForThirtyDays)
{
    chart.setDays(daysEndingJan8({ 1, 2, 3, 4, 5, 6, 7 }), 7);
    chart.show();
    QSignalSpy chosen(&chart, &ListeningChart::rangeChosen);
    const auto segments = picker()->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2);
    segments[1]->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 30);
}

TEST_F(ListeningChartTest, BarsAreNamedWithTheirDateAndPlainWords)
{
    // Three days under range 30: the accessible names carry the full date with the year and the
    // word count without grouping.
    chart.setDays(daysEndingJan8({ 0, 1234, 5 }), 30);
    // The bars widget exposes one accessible child per day, and the chart as a whole has its own
    // name.
    QAccessibleInterface* bars = QAccessible::queryAccessibleInterface(chart.bars());
    ASSERT_EQ(bars->childCount(), 3);
    EXPECT_EQ(bars->child(0)->text(QAccessible::Name), QStringLiteral("Jan 6, 2026, 0 words"));
    EXPECT_EQ(bars->child(1)->text(QAccessible::Name), QStringLiteral("Jan 7, 2026, 1234 words"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->text(QAccessible::Name),
        QStringLiteral("Words listened per day"));
}

} // namespace
} // namespace sayloft
