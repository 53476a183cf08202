/*
 * Tests chartGeometry, which lays out one column per day across a width and height for a stored
 * range and an optional hovered index. The expected numbers pin down the layout rules: square-root
 * bar heights with a floor, dots for empty days, a gap set by the range, a minimum bar width and a
 * capped radius. They also cover per-bar opacity under hover and hit testing over whole columns.
 * ChartHover, which keeps an enter or leave for an old column from clearing a newer hover, is
 * tested last.
 */
#include "dashboard/home/ChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sayloft {
namespace {

// Successive days lie 86400 seconds apart, starting at 0.
std::vector<ListeningStats::Day> daysOf(std::initializer_list<std::int64_t> words)
{
    std::vector<ListeningStats::Day> days;
    double date = 0.0;
    for (const std::int64_t w : words) {
        days.push_back({ date, w });
        date += 86400.0;
    }
    return days;
}

// Identical ten-word days, for cases where only widths and spacing matter.
std::vector<ListeningStats::Day> emptyDays(int count)
{
    return std::vector<ListeningStats::Day>(static_cast<std::size_t>(count), ListeningStats::Day { 0.0, 10 });
}

TEST(ChartGeometryTest, BarsAreSquareRootScaledWithADotForEmptyDays)
{
    const ChartGeometry g = chartGeometry(daysOf({ 0, 100, 400 }), 7, 300.0, 160.0, std::nullopt);
    ASSERT_EQ(g.columns.size(), 3u);
    // maxWords is the busiest day's count.
    EXPECT_EQ(g.maxWords, 400);

    const ChartColumn& dot = g.columns[0];
    EXPECT_TRUE(dot.isDot);
    // A zero-word day draws a 6 by 6 dot resting on the bottom edge and centred in its column.
    EXPECT_DOUBLE_EQ(dot.mark.width(), 6.0);
    EXPECT_DOUBLE_EQ(dot.mark.height(), 6.0);
    EXPECT_DOUBLE_EQ(dot.mark.bottom(), 160.0);
    EXPECT_DOUBLE_EQ(dot.mark.center().x(), dot.column.center().x());

    EXPECT_FALSE(g.columns[1].isDot);
    // sqrt(100 / 400) = 0.5, and 0.5 × 0.92 + 0.08 = 0.54, which times 160 gives 86.4.
    EXPECT_NEAR(g.columns[1].mark.height(), 86.4, 1e-9);
    EXPECT_DOUBLE_EQ(g.columns[1].mark.bottom(), 160.0);
    // The busiest day fills the whole height.
    EXPECT_DOUBLE_EQ(g.columns[2].mark.height(), 160.0);
    EXPECT_DOUBLE_EQ(g.columns[2].mark.top(), 0.0);
    // Every column answers the pointer over the full height, not only over its bar.
    for (const ChartColumn& column : g.columns) {
        EXPECT_DOUBLE_EQ(column.column.top(), 0.0);
        EXPECT_DOUBLE_EQ(column.column.height(), 160.0);
    }
}

TEST(ChartGeometryTest, WidthsGapsAndRadiiFollowTheStoredRange)
{
    struct Case
    {
        int days;
        int range;
        double width;
        double gap;
        double barWidth;
        double radius;
    };
    // Bar width is the width minus the gaps, divided by the days. With a range of 7 the gap is 14:
    // 300 - 6 × 14 = 216, over 7. The other ranges here use 4: 300 - 29 × 4 = 184, over 30. The
    // radius is at most 6 and otherwise half the bar, giving 92 / 30. For 366 days the share goes
    // negative, so the bar stays at 3 with radius 1.5.
    const Case cases[] = {
        { 7, 7, 300.0, 14.0, 216.0 / 7.0, 6.0 }, // ≈ 30.9
        { 30, 30, 300.0, 4.0, 184.0 / 30.0, 92.0 / 30.0 }, // ≈ 6.13, radius ≈ 3.07
        { 14, 14, 300.0, 4.0, 248.0 / 14.0, 6.0 }, // a range written outside the picker
        { 7, 30, 300.0, 4.0, 276.0 / 7.0, 6.0 }, // the gap follows the range, not the day count
        { 366, 366, 300.0, 4.0, 3.0, 1.5 }, // never narrower than 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const ChartGeometry g = chartGeometry(emptyDays(c.days), c.range, c.width, 160.0, std::nullopt);
        ASSERT_EQ(g.columns.size(), static_cast<std::size_t>(c.days));
        EXPECT_DOUBLE_EQ(g.gap, c.gap);
        EXPECT_NEAR(g.barWidth, c.barWidth, 1e-9);
        EXPECT_NEAR(g.columns.back().radius, c.radius, 1e-9);
        // The space between neighbouring columns equals the reported gap.
        EXPECT_NEAR(g.columns[1].column.left() - g.columns[0].column.right(), c.gap, 1e-9);
    }
    EXPECT_NEAR(chartGeometry(emptyDays(7), 7, 300.0, 160.0, std::nullopt).barWidth, 30.9, 0.05);
    EXPECT_NEAR(chartGeometry(emptyDays(30), 30, 300.0, 160.0, std::nullopt).barWidth, 6.1, 0.05);
}

TEST(ChartGeometryTest, NoDaysGiveNoColumns)
{
    const ChartGeometry g = chartGeometry({}, 0, 300.0, 160.0, std::nullopt);
    EXPECT_TRUE(g.columns.empty());
    // With no days, maxWords is 1 rather than 0.
    EXPECT_EQ(g.maxWords, 1);
    EXPECT_EQ(g.columnAt(QPointF(10.0, 10.0)), std::nullopt);
}

TEST(ChartGeometryTest, LightDaysKeepAFloorAndAMinimumHeight)
{
    // One word beside a million: 8 % of the height (and a little), never below 6.
    const ChartGeometry tall = chartGeometry(daysOf({ 1, 1'000'000 }), 7, 300.0, 160.0, std::nullopt);
    // sqrt(1 / 1e6) = 0.001, so the height is (0.00092 + 0.08) × 160 ≈ 12.95.
    EXPECT_NEAR(tall.columns[0].mark.height(), (std::sqrt(1e-6) * 0.92 + 0.08) * 160.0, 1e-9);
    EXPECT_GE(tall.columns[0].mark.height(), 0.08 * 160.0);
    const ChartGeometry flat = chartGeometry(daysOf({ 1, 1'000'000 }), 7, 300.0, 40.0, std::nullopt);
    // At height 40 the floor gives only about 3.2, so the 6 minimum wins.
    EXPECT_DOUBLE_EQ(flat.columns[0].mark.height(), 6.0);
    // A dot is never wider than a narrow bar.
    const ChartGeometry narrow = chartGeometry(daysOf({ 0, 5 }), 30, 8.0, 40.0, std::nullopt);
    // At width 8 with 30 columns the bar is held at 3, and the dot shrinks from 6 to match.
    EXPECT_DOUBLE_EQ(narrow.columns[0].mark.width(), 3.0);
}

TEST(ChartGeometryTest, OpacityDimsEveryBarButTheHoveredOne)
{
    struct Case
    {
        std::optional<int> hovered;
        double expected[4];
    };
    // With no hover every bar is 0.82 except the tallest, which is 1.0. With a hover, the hovered
    // bar is 0.82 and the rest are 0.4. The tallest keeps 1.0 only when it is the one hovered.
    const Case cases[] = {
        { std::nullopt, { 0.82, 0.82, 0.82, 1.0 } },
        { 2, { 0.4, 0.4, 0.82, 0.4 } },
        { 3, { 0.4, 0.4, 0.4, 1.0 } },
        { 0, { 0.82, 0.4, 0.4, 0.4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hovered.value_or(-1));
        const ChartGeometry g = chartGeometry(daysOf({ 10, 20, 30, 40 }), 7, 300.0, 160.0, c.hovered);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(g.columns[static_cast<std::size_t>(i)].opacity, c.expected[i]) << "bar " << i;
        }
    }
    // Dots keep their look whatever the pointer does.
    const ChartGeometry dots = chartGeometry(daysOf({ 0, 10 }), 7, 300.0, 160.0, 1);
    // A dot keeps kDotOpacity even while another column is hovered.
    EXPECT_DOUBLE_EQ(dots.columns[0].opacity, ChartGeometry::kDotOpacity);
}

TEST(ChartGeometryTest, HitTestingCoversWholeColumnsButNotTheGaps)
{
    const ChartGeometry g = chartGeometry(daysOf({ 0, 10, 400 }), 7, 300.0, 160.0, std::nullopt);
    const double w = g.barWidth;
    struct Case
    {
        QPointF point;
        std::optional<int> expected;
    };
    // w + 7 is the middle of the 14-wide gap, and w + 14 is where column 1 starts. y = 160 is the
    // bottom edge and falls outside; x = -1 lies left of everything.
    const Case cases[] = {
        { { 1.0, 1.0 }, 0 }, // above the dot, still day 0's column
        { { w + 7.0, 80.0 }, std::nullopt }, // in the gap
        { { w + 14.0, 1.0 }, 1 }, // top of day 1, high above its short bar
        { { 2 * (w + 14.0) + w - 0.5, 159.5 }, 2 },
        { { 299.0, 160.0 }, std::nullopt }, // below the area
        { { -1.0, 80.0 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(g.columnAt(c.point), c.expected);
    }
}

TEST(ChartGeometryTest, LeavingClearsTheHoverOnlyWhileItIsStillThatColumns)
{
    ChartHover hover;
    // enter and leave return whether the hovered column changed.
    EXPECT_TRUE(hover.enter(2));
    EXPECT_TRUE(hover.enter(3)); // the pointer moved straight on
    // A leave for a column that is no longer hovered is ignored.
    EXPECT_FALSE(hover.leave(2)); // the old column's exit arrives late
    EXPECT_EQ(hover.hovered(), 3);
    EXPECT_TRUE(hover.leave(3));
    EXPECT_EQ(hover.hovered(), std::nullopt);
    // Clearing when nothing is hovered reports no change.
    EXPECT_FALSE(hover.clear());
}

} // namespace
} // namespace sayloft
