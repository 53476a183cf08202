#pragma once

#include "dashboard/DashboardContext.h"

#include <QPointer>
#include <QWidget>

namespace sayloft {

// The dashboard window's content: the sidebar in a 244-wide slot that stays dark in both
// appearances, beside the page area on paper showing exactly one page, the one the navigation
// names. On every page change the old page is deleted (after the event that caused it, as a page
// may change the page from one of its own handlers) and the new one built, so a page's own view
// state lasts only while it is shown. At least 980×660. Main thread; owns its pages and sidebar.
class DashboardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSidebarWidth = 244;
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 660;

    explicit DashboardView(DashboardContext context, QWidget* parent = nullptr);

    QWidget* sidebarSlot() const { return m_sidebarSlot; }
    QWidget* pageArea() const { return m_pageArea; }
    // The page shown now.
    QWidget* page() const { return m_page; }

private:
    void showCurrentPage();

    DashboardContext m_context; // pages and the sidebar refer to it
    QWidget* m_sidebarSlot; // child
    QWidget* m_pageArea; // child
    QPointer<QWidget> m_page; // child of the page area
};

} // namespace sayloft
