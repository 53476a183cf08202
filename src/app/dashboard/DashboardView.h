#pragma once

#include "dashboard/DashboardContext.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace sayloft {

// The dashboard window's content: the sidebar in a 244-wide slot that stays dark in both
// appearances, beside the page area on paper showing exactly one page, the one the navigation
// names. On every page change the old page is deleted (after the event that caused it, as a page
// may change the page from one of its own handlers) and the new one built, so a page's own view
// state lasts only while it is shown. Above the page, a line says what cannot be saved and why while
// that lasts. At least 980×660. Main thread; owns its pages and sidebar.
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
    // The line about what cannot be saved; hidden while everything is saved.
    QLabel* storageLabel() const { return m_storageLabel; }

private:
    void showCurrentPage();
    void showStorageProblem();

    DashboardContext m_context; // pages and the sidebar refer to it
    QWidget* m_sidebarSlot; // child
    QWidget* m_pageArea; // child
    QLabel* m_storageLabel; // child of the page area
    QPointer<QWidget> m_page; // child of the page area
};

} // namespace sayloft
