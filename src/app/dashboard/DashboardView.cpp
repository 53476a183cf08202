#include "dashboard/DashboardView.h"

#include "dashboard/DashboardNav.h"
#include "dashboard/PronunciationPage.h"
#include "dashboard/QueuePage.h"
#include "dashboard/SettingsPage.h"
#include "dashboard/home/HomePage.h"
#include "dashboard/sidebar/Sidebar.h"
#include "dashboard/voicespage/VoicesPage.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sayloft {

namespace {

QWidget* makePage(DashboardNav::Page page, const DashboardContext& context, QWidget* parent)
{
    switch (page) {
    case DashboardNav::Page::Home:
        return new HomePage(context, parent);
    case DashboardNav::Page::Queue:
        return new QueuePage(context, parent);
    case DashboardNav::Page::Voices:
        return new VoicesPage(context, parent);
    case DashboardNav::Page::Pronunciation:
        return new PronunciationPage(context, parent);
    case DashboardNav::Page::Settings:
        return new SettingsPage(context, parent);
    }
    return new HomePage(context, parent);
}

} // namespace

DashboardView::DashboardView(DashboardContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_sidebarSlot(new QWidget(this))
    , m_pageArea(new QWidget(this))
{
    setObjectName(QStringLiteral("dashboardView"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // Forced dark, so everything in the slot resolves the dark scheme; the sidebar, which fills it
    // whole, paints the ink itself.
    Theme::forceDark(m_sidebarSlot);
    m_sidebarSlot->setObjectName(QStringLiteral("sidebarSlot"));
    m_sidebarSlot->setFixedWidth(kSidebarWidth);
    auto* slotLayout = new QVBoxLayout(m_sidebarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(new Sidebar(m_context, m_sidebarSlot));

    // The paper comes from the window palette (Window), so it follows the appearance.
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebarSlot);
    row->addWidget(m_pageArea, 1);

    connect(&m_context.nav, &DashboardNav::pageChanged, this, &DashboardView::showCurrentPage);
    showCurrentPage();
}

void DashboardView::showCurrentPage()
{
    if (m_page) {
        // Out of sight and out of the layout now; deleted once the event that asked is done.
        m_page->hide();
        m_pageArea->layout()->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = makePage(m_context.nav.page(), m_context, m_pageArea);
    m_pageArea->layout()->addWidget(m_page);
    m_page->show();
}

} // namespace sayloft
