/*
 * Tests the ChartBars widget's hover tracking and accessibility on a fixed seven-day chart, 300 by
 * 160 and shown. Pointer positions come from the widget's own geometry(), and moves arrive as
 * synthetic mouse events, so the tests follow whatever layout the widget computes. hoveredChanged
 * counts and hovered() read back the result of each move.
 */
#include "dashboard/home/ChartBars.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

class ChartBarsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<ListeningStats::Day> days;
        std::vector<QString> names;
        for (int i = 0; i < 7; ++i) {
            // Day 1 has no words, and the others have 10 times (i + 1): 10, 30, 40 and so on up to
            // 70.
            days.push_back({ i * 86400.0, i == 1 ? 0 : 10 * (i + 1) });
            names.push_back(QStringLiteral("day %1").arg(i));
        }
        // A range of 7 with one name per day; the names become the accessible names of the
        // columns.
        bars.setDays(days, 7, names);
        bars.resize(300, 160);
        bars.show();
    }

    QPointF centreOf(int index) const
    {
        // This is the centre of the full-height column, not of the bar drawn in it.
        return bars.geometry().columns[static_cast<std::size_t>(index)].column.center();
    }

    void moveTo(QPointF point)
    {
        // No buttons are pressed, so this is a pure hover move with its global position mapped
        // from the widget.
        QMouseEvent move(QEvent::MouseMove, point, bars.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bars, &move);
    }

    ChartBars bars;
};

TEST_F(ChartBarsTest, HoverMovesStraightFromBarToBarAndClearsInTheGap)
{
    int changes = 0;
    QObject::connect(&bars, &ChartBars::hoveredChanged, [&] { ++changes; });
    EXPECT_EQ(bars.hovered(), std::nullopt);

    moveTo(centreOf(2));
    EXPECT_EQ(bars.hovered(), 2);
    // High above the short bar of day 3, straight from day 2: day 3, not none.
    moveTo(QPointF(centreOf(3).x(), 1.0));
    EXPECT_EQ(bars.hovered(), 3);
    // Two changes so far: none to 2, then 2 to 3, with no "none" in between.
    EXPECT_EQ(changes, 2);
    // The empty day's column answers too.
    moveTo(centreOf(1));
    EXPECT_EQ(bars.hovered(), 1);

    const ChartGeometry g = bars.geometry();
    // Half the gap to the right of column 1 belongs to no column.
    moveTo(QPointF(g.columns[1].column.right() + g.gap / 2.0, 80.0));
    EXPECT_EQ(bars.hovered(), std::nullopt);

    moveTo(centreOf(6));
    QEvent leave(QEvent::Leave);
    // A Leave event clears the hover even though the last move was over column 6.
    QApplication::sendEvent(&bars, &leave);
    EXPECT_EQ(bars.hovered(), std::nullopt);
}

TEST_F(ChartBarsTest, HoverDimsTheOtherBars)
{
    moveTo(centreOf(2));
    const ChartGeometry g = bars.geometry();
    // The hovered bar draws at 0.82 and the rest dim to 0.4.
    EXPECT_DOUBLE_EQ(g.columns[2].opacity, 0.82);
    EXPECT_DOUBLE_EQ(g.columns[6].opacity, 0.4);
}

TEST_F(ChartBarsTest, FewerDaysDropAHoverThatNoLongerExists)
{
    moveTo(centreOf(5));
    // Only two days remain, so the hovered index 5 no longer exists and is dropped.
    bars.setDays({ { 0.0, 5 }, { 86400.0, 6 } }, 30, { QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_EQ(bars.hovered(), std::nullopt);
}

TEST_F(ChartBarsTest, EveryColumnIsANamedAccessibleChild)
{
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&bars);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    ASSERT_EQ(chart->childCount(), 7);
    QAccessibleInterface* third = chart->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("day 2"));
    EXPECT_EQ(third->childCount(), 0);
    EXPECT_EQ(third->parent(), chart);
    EXPECT_EQ(chart->indexOfChild(third), 2);
    EXPECT_EQ(chart->child(2), third); // the same element each time
    // The accessible rect is the column's full-height rectangle, rounded with toAlignedRect and
    // mapped to screen coordinates.
    const QRect expected(bars.mapToGlobal(bars.geometry().columns[2].column.toAlignedRect().topLeft()),
        bars.geometry().columns[2].column.toAlignedRect().size());
    EXPECT_EQ(third->rect(), expected);
    const QPoint inside = bars.mapToGlobal(centreOf(4).toPoint());
    EXPECT_EQ(chart->childAt(inside.x(), inside.y()), chart->child(4));
    // Index 7 is past the last of the seven columns.
    EXPECT_EQ(chart->child(7), nullptr);
}

} // namespace
} // namespace sayloft
