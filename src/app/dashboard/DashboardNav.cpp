/*
 * Names the dashboard's pages and holds the current one, telling listeners only when it really
 * changes. `pageFromName` walks `kAllPages` and compares each `name`, so the two functions map
 * text to page and back.
 */
#include "dashboard/DashboardNav.h"

namespace sayloft {

QString DashboardNav::name(Page page)
{
    switch (page) {
    case Page::Home:
        return QStringLiteral("Home");
    case Page::Queue:
        return QStringLiteral("Queue");
    case Page::Voices:
        return QStringLiteral("Voices");
    case Page::Pronunciation:
        return QStringLiteral("Pronunciation");
    case Page::Settings:
        // Settings falls out of the switch to the final return, so every path returns a name.
        break;
    }
    return QStringLiteral("Settings");
}

std::optional<DashboardNav::Page> DashboardNav::pageFromName(const QString& name)
{
    for (Page page : kAllPages) {
        if (DashboardNav::name(page) == name) {
            return page;
        }
    }
    return std::nullopt;
}

DashboardNav::DashboardNav(QObject* parent)
    : QObject(parent)
{
}

void DashboardNav::setPage(Page page)
{
    // Setting the shown page again sends no signal, so the view is not rebuilt.
    if (page == m_page) {
        return;
    }
    m_page = page;
    emit pageChanged();
}

} // namespace sayloft
