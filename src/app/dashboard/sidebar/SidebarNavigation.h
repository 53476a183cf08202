#pragma once

#include "dashboard/DashboardNav.h"

#include <QWidget>

#include <array>
#include <optional>

namespace sayloft {

class QueueStore;
class SidebarRow;

// The sidebar's list of the five pages, one row each in page order: a click shows that page; the
// row of the page on show is selected; the Queue row carries the count of unlistened items. It
// keeps which row the pointer is over, and a row leaving clears that only while it still holds its
// own page, so a quick move onto the next row (whose enter may arrive first) keeps the new hover.
// Redraws on the navigation's and the queue's signals. Main thread; the nav and queue outlive it.
class SidebarNavigation final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSpacing = 2;

    SidebarNavigation(DashboardNav& nav, QueueStore& queue, QWidget* parent = nullptr);

    SidebarRow* row(DashboardNav::Page page) const;
    std::optional<DashboardNav::Page> hovered() const { return m_hovered; }

private:
    void refresh();
    void setHovered(std::optional<DashboardNav::Page> page);

    DashboardNav& m_nav;
    QueueStore& m_queue;
    std::array<SidebarRow*, DashboardNav::kAllPages.size()> m_rows {};
    std::optional<DashboardNav::Page> m_hovered;
};

} // namespace sayloft
