/*
 * Tests the sidebar's page list over a real QueueStore in a temporary folder and a DashboardNav.
 * Hover is driven by sending enter and leave events straight to rows, and selection by clicks or
 * by setting the page on the nav. The badge and row fills are checked by sampling pixels of
 * grabbed images in the dark theme.
 */
#include "dashboard/sidebar/SidebarNavigation.h"
#include "dashboard/sidebar/SidebarRow.h"

#include "settings/QueueStore.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using Page = DashboardNav::Page;

// Builds a saved queue item numbered n, whose listened flag decides whether it counts toward the
// queue badge; for n from 1 to 9 the ids differ only in their last digit.
QueueItem saved(int n, bool listened)
{
    return QueueItem { QStringLiteral("AAAAAAAA-0000-4000-8000-00000000000%1").arg(n).toStdString(), 0.0, u"Notes", {},
        u"Saved text number " + QString::number(n).toStdU16String(), listened };
}

// The list on a forced-dark panel, as the sidebar has it, over a real queue store.
struct SidebarNavigationTest : ::testing::Test
{
    SidebarNavigationTest()
    {
        // The panel is forced dark and shown so that grabs paint with the dark colours the pixel
        // checks compare against.
        Theme::forceDark(&panel);
        auto* layout = new QVBoxLayout(&panel);
        list = new SidebarNavigation(nav, queue, &panel);
        layout->addWidget(list);
        panel.resize(224, 200);
        panel.show();
    }
    void enter(Page page)
    {
        // A synthetic enter at a point inside the row stands in for the pointer, so hover changes
        // without moving the real cursor.
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(list->row(page), &event);
    }
    void leave(Page page)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(list->row(page), &event);
    }
    // Whether any pixel of the row's right third is the badge's coral.
    bool showsBadge(Page page)
    {
        SidebarRow* row = list->row(page);
        const QImage image = row->grab().toImage();
        const QColor coral = Theme::color(ThemeColor::Coral, Appearance::Dark);
        // Only the middle pixel row of the right third is scanned, and a pixel must match coral
        // exactly.
        for (int x = image.width() * 2 / 3; x < image.width(); ++x) {
            if (image.pixelColor(x, image.height() / 2).rgb() == coral.rgb()) {
                return true;
            }
        }
        return false;
    }

    // Members are built in declaration order, so the folder exists before the store opens its
    // path. They are destroyed in reverse, so the panel and its list go before the nav and the
    // store they were given.
    QTemporaryDir folder;
    QueueStore queue { folder.path().toStdString() };
    DashboardNav nav;
    QWidget panel;
    SidebarNavigation* list = nullptr;
};

// Before any item is saved, hovering the queue row shows no badge. Three of the four items added
// are unlistened, so the count is 3.
TEST_F(SidebarNavigationTest, QueueBadgeCountsUnlistenedItemsElseTheHoverShowsTheShortcut)
{
    SidebarRow* queueRow = list->row(Page::Queue);
    EXPECT_EQ(SidebarRow::shortcutText(Page::Queue), QStringLiteral("Ctrl+2"));
    EXPECT_EQ(queueRow->count(), 0);
    EXPECT_EQ(queueRow->accessibleName(), QStringLiteral("Queue"));
    enter(Page::Queue);
    EXPECT_TRUE(queueRow->isHovered());
    EXPECT_FALSE(showsBadge(Page::Queue));

    queue.add(saved(1, false));
    queue.add(saved(2, true));
    queue.add(saved(3, false));
    queue.add(saved(4, false));
    EXPECT_EQ(queueRow->count(), 3);
    EXPECT_EQ(queueRow->accessibleName(), QStringLiteral("Queue, 3 waiting"));
    EXPECT_TRUE(showsBadge(Page::Queue));
    leave(Page::Queue);
    EXPECT_TRUE(showsBadge(Page::Queue)); // hovered or not
    // No other page takes a count from the queue.
    for (Page page : { Page::Home, Page::Voices, Page::Pronunciation, Page::Settings }) {
        EXPECT_EQ(list->row(page)->count(), 0);
        EXPECT_FALSE(showsBadge(page));
    }
}

TEST_F(SidebarNavigationTest, HoverMovingStraightToTheNextRowStaysThere)
{
    enter(Page::Home);
    EXPECT_EQ(list->hovered(), Page::Home);
    enter(Page::Queue); // the new row's enter before the old row's leave
    leave(Page::Home);
    // The late leave of Home must not clear the hover that Queue has just taken.
    EXPECT_EQ(list->hovered(), Page::Queue);
    EXPECT_FALSE(list->row(Page::Home)->isHovered());
    EXPECT_TRUE(list->row(Page::Queue)->isHovered());
    leave(Page::Queue);
    EXPECT_EQ(list->hovered(), std::nullopt);
}

TEST_F(SidebarNavigationTest, ARowClickShowsItsPageAndOnlyItIsSelected)
{
    // (150, 16) is a point inside the row; the second click checks that clicking the selected row
    // does not toggle it off.
    QTest::mouseClick(list->row(Page::Voices), Qt::LeftButton, {}, QPoint(150, 16));
    EXPECT_EQ(nav.page(), Page::Voices);
    QTest::mouseClick(list->row(Page::Voices), Qt::LeftButton, {}, QPoint(150, 16)); // again: stays selected
    // Selection and the checked state agree, and only the clicked page has them.
    for (Page page : DashboardNav::kAllPages) {
        SCOPED_TRACE(DashboardNav::name(page).toStdString());
        EXPECT_EQ(list->row(page)->isSelected(), page == Page::Voices);
        EXPECT_EQ(list->row(page)->isChecked(), page == Page::Voices);
    }
    nav.setPage(Page::Settings); // from elsewhere, such as a window shortcut
    EXPECT_TRUE(list->row(Page::Settings)->isSelected());
    EXPECT_FALSE(list->row(Page::Voices)->isSelected());
}

TEST_F(SidebarNavigationTest, SelectedRowKeepsItsFillWhileHoveredAndAHoveredRowIsLighter)
{
    nav.setPage(Page::Home);
    enter(Page::Home);
    const QColor inkRaised = Theme::color(ThemeColor::InkRaised, Appearance::Dark);
    // (4, 16) lies in the row's fill near its left edge; the selected row keeps the raised fill
    // even while hovered.
    EXPECT_EQ(list->row(Page::Home)->grab().toImage().pixelColor(4, 16).rgb(), inkRaised.rgb());

    enter(Page::Voices);
    const QImage hovered = list->row(Page::Voices)->grab().toImage();
    const QImage plain = list->row(Page::Settings)->grab().toImage();
    // Lighter means a higher gray level than an unhovered, unselected row, and the hover fill must
    // differ from the selected fill.
    EXPECT_GT(qGray(hovered.pixel(4, 16)), qGray(plain.pixel(4, 16)));
    EXPECT_NE(hovered.pixelColor(4, 16).rgb(), inkRaised.rgb());
}

} // namespace
} // namespace sayloft
