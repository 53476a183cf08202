/*
 * Builds one SidebarRow per page and keeps the rows in step with the navigation and the queue.
 * Each row is stored at its page's position in kAllPages, and row(page) indexes by the page's
 * numeric value. A click sets the page and then runs refresh, which also runs on the nav's and the
 * queue's signals. refresh recomputes each row's selection and count. Pointer enter and leave
 * signals from the rows feed setHovered, which marks at most one row.
 */
#include "dashboard/sidebar/SidebarNavigation.h"

#include "dashboard/sidebar/SidebarRow.h"
#include "settings/QueueStore.h"

#include <QVBoxLayout>

#include <algorithm>

namespace sayloft {

SidebarNavigation::SidebarNavigation(DashboardNav& nav, QueueStore& queue, QWidget* parent)
    : QWidget(parent)
    , m_nav(nav)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("sidebarNavigationWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // Index i in m_rows matches the page's position, which row() relies on when it casts a page to
    // an index.
    for (std::size_t i = 0; i < DashboardNav::kAllPages.size(); ++i) {
        const DashboardNav::Page page = DashboardNav::kAllPages[i];
        auto* row = new SidebarRow(page, this);
        m_rows[i] = row;
        layout->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, page] {
            m_nav.setPage(page);
            refresh(); // a click on the page already on show changes nothing but the button's toggle
        });
        connect(row, &SidebarRow::pointerEntered, this, [this](DashboardNav::Page entered) { setHovered(entered); });
        connect(row, &SidebarRow::pointerLeft, this, [this](DashboardNav::Page left) {
            if (m_hovered == left) {
                setHovered(std::nullopt);
            }
        });
    }
    connect(&m_nav, &DashboardNav::pageChanged, this, &SidebarNavigation::refresh);
    connect(&m_queue, &QueueStore::itemsChanged, this, &SidebarNavigation::refresh);
    refresh();
}

SidebarRow* SidebarNavigation::row(DashboardNav::Page page) const
{
    // Assumes each page's value equals its position in kAllPages, from 0.
    return m_rows[static_cast<std::size_t>(page)];
}

void SidebarNavigation::refresh()
{
    const auto& items = m_queue.items();
    // Counts every item not yet listened to; for example, 5 items with 2 listened give 3.
    const int unlistened = static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const QueueItem& item) { return !item.listened; }));
    for (SidebarRow* row : m_rows) {
        row->setSelected(row->page() == m_nav.page());
        // Every other row gets 0, which hides its badge.
        row->setCount(row->page() == DashboardNav::Page::Queue ? unlistened : 0);
    }
}

void SidebarNavigation::setHovered(std::optional<DashboardNav::Page> page)
{
    m_hovered = page;
    for (SidebarRow* row : m_rows) {
        // Only the row whose page equals m_hovered is marked; an empty optional matches none, so
        // every row is cleared.
        row->setHovered(m_hovered == row->page());
    }
}

} // namespace sayloft
