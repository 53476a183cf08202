/*
 * Drives a SegmentedControl through its public calls and real mouse clicks, finding each segment's
 * button by its object name. The tests pin down five behaviours: it starts with nothing chosen,
 * only clicks emit activated, an out-of-range index clears the choice, segments share one width,
 * and an ampersand in a label stays literal.
 */
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Segments are child buttons named segment0Button, segment1Button and so on; the lookup returns
// null when no child has that name.
QAbstractButton* segment(SegmentedControl& control, int index)
{
    return control.findChild<QAbstractButton*>(QStringLiteral("segment%1Button").arg(index));
}

TEST(SegmentedControlTest, AllowsNoChoiceAndReportsTheUsersChoice)
{
    SegmentedControl control({ QStringLiteral("7 days"), QStringLiteral("30 days"), QStringLiteral("A year") });
    control.show();
    QSignalSpy activated(&control, &SegmentedControl::activated);
    EXPECT_EQ(control.count(), 3);
    EXPECT_EQ(control.currentIndex(), -1);

    // Setting the index in code checks the button but must not emit activated, as the empty spy
    // below confirms.
    control.setCurrentIndex(1);
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_TRUE(segment(control, 1)->isChecked());
    EXPECT_TRUE(activated.isEmpty()); // only the user's choice is announced

    QTest::mouseClick(segment(control, 2), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 2);
    EXPECT_FALSE(segment(control, 1)->isChecked());
    // Choosing the chosen segment again keeps it and is announced again.
    QTest::mouseClick(segment(control, 2), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 2);
    EXPECT_TRUE(segment(control, 2)->isChecked());
    // Both clicks on segment 2 are recorded, each carrying index 2, while the earlier
    // setCurrentIndex(1) added nothing.
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(activated.at(1).at(0).toInt(), 2);

    // -1, 3 (one past the last of three) and 99 all clear the choice rather than being clamped,
    // leaving every segment unchecked.
    for (int outside : { -1, 3, 99 }) {
        control.setCurrentIndex(outside);
        EXPECT_EQ(control.currentIndex(), -1);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(segment(control, i)->isChecked());
    }
}

TEST(SegmentedControlTest, SegmentsAreEquallyWideAndNamedByTheirLabel)
{
    SegmentedControl control({ QStringLiteral("7"), QStringLiteral("A much longer label") });
    control.show();
    EXPECT_EQ(segment(control, 0)->width(), segment(control, 1)->width());
    EXPECT_EQ(segment(control, 1)->text(), QStringLiteral("A much longer label"));
}

TEST(SegmentedControlTest, AnAmpersandInALabelIsLiteralAndMakesNoShortcut)
{
    SegmentedControl control({ QStringLiteral("R&B"), QStringLiteral("Jazz") });
    QAbstractButton* first = segment(control, 0);
    EXPECT_TRUE(first->shortcut().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), QStringLiteral("R&B"));
}

} // namespace
} // namespace sayloft
