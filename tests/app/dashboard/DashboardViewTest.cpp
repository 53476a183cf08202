/*
 * Checks the dashboard view's frame as built from a DashboardTestContext: a fixed-width sidebar
 * beside a page area that takes the rest, a line about failed saves above the page, pages that fit
 * and scroll with themed bars, headers at fixed insets with a centred form column, and colours per
 * appearance. Each test makes a view from the context's DashboardContext, then drives it by
 * changing the navigation, the settings or the scripted defaults and laying the view out again
 * with layOut. Geometry is read back in page-area coordinates, and colours come from an off-screen
 * rendering through pixelAt.
 */
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardTestContext.h"
#include "dashboard/FormPage.h"
#include "dashboard/PageHeader.h"
#include "shell/ShellHarness.h"
#include "ui/Theme.h"
#include "ui/ThemedScrollBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace sayloft::test {
namespace {

// Lays the view out at `size` as a shown window would be.
void layOut(QWidget& view, QSize size)
{
    view.resize(size);
    view.show();
    // Delivers the layout requests that resizing and showing posted, before the layout is forced.
    QCoreApplication::sendPostedEvents();
    // Forces geometry to be set now instead of on a later event; the second flush then delivers
    // what this activation posted in turn, such as child resizes.
    view.layout()->activate();
    QCoreApplication::sendPostedEvents();
}

QColor pixelAt(QWidget& widget, QPoint point)
{
    // Reads from a rendering of the widget and its children, in the widget's own coordinates, so
    // the window need not be on screen.
    return widget.grab().toImage().pixelColor(point);
}

QLabel* titleOf(QWidget& page)
{
    // findChild searches all descendants; a page without a PageHeader yields null, which callers
    // assert on before use.
    auto* header = page.findChild<PageHeader*>();
    return header ? header->titleLabel() : nullptr;
}

TEST(DashboardView, TheSidebarKeepsItsWidthAndThePageAreaTakesTheRest)
{
    DashboardTestContext t;
    DashboardView view(t.context());
    EXPECT_EQ(view.minimumSize(), QSize(980, 660));
    // The sidebar keeps 244 whatever the width and the page area gets the rest, e.g. 1366 gives an
    // area at x 244 that is 1122 wide.
    for (int width : { 980, 1120, 1366, 1600 }) {
        SCOPED_TRACE(width);
        layOut(view, QSize(width, 760));
        EXPECT_EQ(view.sidebarSlot()->geometry(), QRect(0, 0, 244, 760));
        EXPECT_EQ(view.pageArea()->geometry(), QRect(244, 0, width - 244, 760));
        // rect() is in the area's own coordinates, so this says the page fills the area exactly.
        EXPECT_EQ(view.page()->geometry(), view.pageArea()->rect());
    }
    // The loop ends at 1600, so the area is left at 1600 − 244 = 1356 wide.
    EXPECT_EQ(view.pageArea()->width(), 1600 - 244);
    // Shrinking back after growing must work too: 980 − 244 = 736.
    layOut(view, QSize(980, 660));
    EXPECT_EQ(view.pageArea()->width(), 736) << "at the minimum size";
}

// While a setting cannot be saved a line above the page says so, on every page, and the page makes
// room for it; it goes once a write succeeds again.
TEST(DashboardView, ALineAboveThePageSaysWhatCannotBeSavedWhileItLasts)
{
    DashboardTestContext t;
    DashboardView view(t.context());
    layOut(view, QSize(1120, 760));
    EXPECT_FALSE(view.storageLabel()->isVisible());
    EXPECT_EQ(view.page()->geometry(), view.pageArea()->rect());

    // Every write of the defaults now fails with ENOSPC, the disk-full error; the settings change
    // on the next line makes a write, so the failure is seen.
    t.h.defaults.setWriteFailure(WriteError { "/home/u/.config/sayloft/com.sayloft.app.json", ENOSPC });
    t.h.settings().setShowPlayer(true);
    // Changing pages must not hide the line: it belongs to the view, not to one page.
    for (auto page : { DashboardNav::Page::Home, DashboardNav::Page::Queue, DashboardNav::Page::Settings }) {
        t.nav.setPage(page);
        layOut(view, QSize(1120, 760));
        ASSERT_TRUE(view.storageLabel()->isVisible());
        EXPECT_TRUE(view.storageLabel()->text().startsWith(
            QStringLiteral("Sayloft cannot save its settings and history: the disk is full.")));
        // bottom() is the line's last row, so the page's top must be at or below it.
        EXPECT_GE(view.page()->y(), view.storageLabel()->geometry().bottom()) << "the page sits below the line";
    }

    // Clearing the failure alone does not remove the line; it goes only after the change on the
    // next line writes successfully.
    t.h.defaults.setWriteFailure(std::nullopt);
    t.h.settings().setShowPlayer(false);
    layOut(view, QSize(1120, 760));
    EXPECT_FALSE(view.storageLabel()->isVisible());
    EXPECT_EQ(view.page()->geometry(), view.pageArea()->rect());
}

// At the smallest window every page fits its area: nothing is cut off on the right, and no
// scroll area holds content wider than what it shows.
TEST(DashboardView, EveryPageFitsThePageAreaAtTheMinimumSize)
{
    DashboardTestContext t;
    DashboardView view(t.context());
    for (DashboardNav::Page page : DashboardNav::kAllPages) {
        SCOPED_TRACE(DashboardNav::name(page).toStdString());
        t.nav.setPage(page);
        layOut(view, QSize(980, 660));
        // Also runs other pending events, so the scroll areas lay out what they hold before it is
        // measured.
        QCoreApplication::processEvents();
        EXPECT_LE(view.page()->minimumSizeHint().width(), view.pageArea()->width());
        for (QScrollArea* area : view.page()->findChildren<QScrollArea*>()) {
            // Only areas that cannot scroll sideways must fit; one with a horizontal bar may hold
            // wider content.
            if (area->widget() != nullptr && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
                    << area->objectName().toStdString();
            }
        }
        // findChildren does not include the page itself, which may be a scroll area; it is checked
        // whatever its bar policy.
        if (auto* area = qobject_cast<QScrollArea*>(view.page()); area && area->widget() != nullptr) {
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width());
        }
        // mkpath makes missing parents and succeeds when the folder exists; each page leaves an
        // image named by its lower-case name.
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        view.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/dashboard-minimum-")
            + DashboardNav::name(page).toLower() + QStringLiteral(".png"));
    }
}

// Every page scrolls with a bar drawn in the window's colours, so that its thumb can be seen.
TEST(DashboardView, EveryPageScrollsWithAThemedBar)
{
    DashboardTestContext t;
    DashboardView view(t.context());
    for (DashboardNav::Page page : DashboardNav::kAllPages) {
        SCOPED_TRACE(DashboardNav::name(page).toStdString());
        t.nav.setPage(page);
        std::vector<QScrollArea*> areas;
        // The page itself and each scroll area inside it, so a page that is itself a scroll area
        // counts.
        if (auto* area = qobject_cast<QScrollArea*>(view.page())) {
            areas.push_back(area);
        }
        for (QScrollArea* area : view.page()->findChildren<QScrollArea*>()) {
            areas.push_back(area);
        }
        // Every page holds at least one scroll area.
        EXPECT_FALSE(areas.empty());
        for (QScrollArea* area : areas) {
            // qobject_cast gives null when the vertical bar is a plain QScrollBar.
            EXPECT_NE(qobject_cast<ThemedScrollBar*>(area->verticalScrollBar()), nullptr)
                << area->objectName().toStdString();
        }
    }
}

TEST(DashboardView, HeadersSitAtTheirInsetsAndTheFormColumnIsCentred)
{
    DashboardTestContext t;
    DashboardView view(t.context());
    // A column width of -1 marks a page without a form column, whose column check is skipped.
    const struct
    {
        DashboardNav::Page page;
        int width;
        int titleX; // from the page area's leading edge
        int columnX;
        int columnWidth;
    } cases[] = {
        { DashboardNav::Page::Queue, 980, 36, -1, -1 },
        { DashboardNav::Page::Queue, 1600, 36, -1, -1 },
        { DashboardNav::Page::Settings, 980, 68, 0, 736 },
        { DashboardNav::Page::Settings, 1064, 68, 0, 820 }, // exactly the column's width
        { DashboardNav::Page::Settings, 1600, (1356 - 820) / 2 + 68, (1356 - 820) / 2, 820 },
        { DashboardNav::Page::Voices, 1600, (1356 - 820) / 2 + 68, (1356 - 820) / 2, 820 },
    };
    // On a form page the title is 68 in from the column; at 980 the 736-wide area is narrower than
    // 820, so the column starts at 0, while at 1600 the 1356-wide area centres it at (1356 − 820)
    // / 2 = 268, putting the title at 336.
    for (const auto& c : cases) {
        SCOPED_TRACE(DashboardNav::name(c.page).toStdString() + " at " + std::to_string(c.width));
        t.nav.setPage(c.page);
        layOut(view, QSize(c.width, 760));
        QLabel* title = titleOf(*view.page());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), DashboardNav::name(c.page));
        // mapTo gives the title's top-left in page-area coordinates; 44 is the header's top inset.
        EXPECT_EQ(title->mapTo(view.pageArea(), QPoint()), QPoint(c.titleX, 44));
        EXPECT_EQ(title->font().pixelSize(), 28);
        EXPECT_TRUE(title->font().bold());
        // Qt keeps the spacing in 64ths of a pixel.
        EXPECT_NEAR(title->font().letterSpacing(), -0.4, 1.0 / 64);
        if (c.columnWidth > 0) {
            auto* form = qobject_cast<FormPage*>(view.page());
            ASSERT_NE(form, nullptr);
            // The column spans the full 760 height; only its x and width follow the area's width.
            EXPECT_EQ(form->column()->geometry(), QRect(c.columnX, 0, c.columnWidth, 760));
        }
    }
}

TEST(DashboardView, ThePageFollowsTheNavigationAndTheOldPageGoes)
{
    DashboardTestContext t;
    // Set before the view is made, so the view's first page is the one the navigation already
    // holds.
    t.nav.setPage(DashboardNav::Page::Pronunciation);
    DashboardView view(t.context());
    layOut(view, QSize(1120, 760));
    EXPECT_EQ(view.page()->objectName(), "pronunciationPage") << "the page the navigation held when made";

    const struct
    {
        DashboardNav::Page page;
        const char* objectName;
    } pages[] = {
        { DashboardNav::Page::Home, "homePage" },
        { DashboardNav::Page::Queue, "queuePage" },
        { DashboardNav::Page::Voices, "voicesPage" },
        { DashboardNav::Page::Pronunciation, "pronunciationPage" },
        { DashboardNav::Page::Settings, "settingsPage" },
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.objectName);
        // QPointer turns null when the page is deleted, so deletion is seen without touching a
        // freed object.
        QPointer<QWidget> old = view.page();
        t.nav.setPage(p.page);
        EXPECT_EQ(view.page()->objectName(), p.objectName);
        // The view hides the old page and leaves its deletion to a posted event, as the next steps
        // show.
        ASSERT_FALSE(old.isNull()) << "not deleted under the event that asked";
        EXPECT_FALSE(old->isVisible());
        // Delivers only the pending deferred deletions, without running the whole event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
        // Beside the line about saving, the page is the area's only widget.
        auto children = view.pageArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // The line about saving is also a direct child of the area, so it is taken out before
        // counting.
        children.removeAll(view.storageLabel());
        EXPECT_EQ(children.size(), 1);
    }
    // The loop ends on Settings, a FormPage; for the other pages this cast would be null.
    EXPECT_EQ(qobject_cast<FormPage*>(view.page())->header()->subtitleLabel()->text(),
        "Permissions, shortcuts and what gets read.");
}

TEST(DashboardView, PaperFollowsTheAppearanceAndTheSidebarStaysOnDarkInk)
{
    DashboardTestContext t;
    // A page with a title header (Home greets instead) and bare paper in its lower part.
    t.nav.setPage(DashboardNav::Page::Queue);
    DashboardView view(t.context());
    for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        SCOPED_TRACE(appearance == Appearance::Dark ? "dark" : "light");
        // The appearance is set on the view, so its children take it from there.
        Theme::setAppearance(&view, appearance);
        layOut(view, QSize(1120, 760));
        // The sidebar is forced dark in both appearances.
        EXPECT_TRUE(Theme::isForcedDark(view.sidebarSlot()));
        // (120, 700) is inside the 244-wide sidebar, so its ink is the same in light and dark.
        EXPECT_EQ(pixelAt(view, QPoint(120, 700)), QColor(0x121826));
        // (1000, 700) lies low in the page area of a 1120-wide window, where the Queue page shows
        // bare paper.
        EXPECT_EQ(pixelAt(view, QPoint(1000, 700)), Theme::color(ThemeColor::Paper, appearance));
        auto* header = view.page()->findChild<PageHeader*>();
        EXPECT_EQ(header->subtitleLabel()->palette().color(QPalette::WindowText),
            Theme::color(ThemeColor::TextSecondary, appearance));
        EXPECT_EQ(header->titleLabel()->palette().color(QPalette::WindowText),
            Theme::color(ThemeColor::TextPrimary, appearance));
        // One image per appearance.
        saveScreenshot(view, appearance == Appearance::Dark ? "dashboard-frame-dark" : "dashboard-frame-light");
    }
}

} // namespace
} // namespace sayloft::test
