/*
 * Builds the dashboard's content: a dark, fixed-width sidebar slot beside the page area, with a
 * storage-problem line above the current page. It listens to the navigation's `pageChanged` and to
 * the storage status's `problemChanged`. On a page change it tears the old page down and builds a
 * fresh one from the shared context. On a storage change it rewrites and shows or hides the line.
 * Both handlers also run once in the constructor, so the first page and the current problem appear
 * without waiting for a signal.
 */
#include "dashboard/DashboardView.h"

#include "dashboard/DashboardNav.h"
#include "dashboard/PronunciationPage.h"
#include "dashboard/QueuePage.h"
#include "dashboard/SettingsPage.h"
#include "dashboard/home/HomePage.h"
#include "dashboard/sidebar/Sidebar.h"
#include "dashboard/voicespage/VoicesPage.h"
#include "ui/Theme.h"

#include "coordinator/AppCoordinator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// Builds a new page of the given kind from the context, with `parent` as its parent widget.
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
    // Reached only for a value outside the enum; Home is shown instead.
    return new HomePage(context, parent);
}

} // namespace

DashboardView::DashboardView(DashboardContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_sidebarSlot(new QWidget(this))
    , m_pageArea(new QWidget(this))
    , m_storageLabel(new QLabel(m_pageArea))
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
    // The sidebar gets the view's own copy of the context, which lives as long as the view does.
    slotLayout->addWidget(new Sidebar(m_context, m_sidebarSlot));

    // The paper comes from the window palette (Window), so it follows the appearance.
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_storageLabel->setObjectName(QStringLiteral("storageProblemLabel"));
    m_storageLabel->setWordWrap(true);
    m_storageLabel->setAutoFillBackground(true);
    m_storageLabel->setContentsMargins(24, 10, 24, 10);
    m_storageLabel->setTextFormat(Qt::PlainText);
    pageLayout->addWidget(m_storageLabel);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebarSlot);
    row->addWidget(m_pageArea, 1);

    // Connected before the first `showCurrentPage`, so any later change of page is seen.
    connect(&m_context.nav, &DashboardNav::pageChanged, this, &DashboardView::showCurrentPage);
    connect(&m_context.coordinator.storage(), &StorageStatus::problemChanged, this, &DashboardView::showStorageProblem);
    showStorageProblem();
    showCurrentPage();
}

void DashboardView::showStorageProblem()
{
    const QString& problem = m_context.coordinator.storage().problem();
    m_storageLabel->setText(problem);
    QPalette palette = m_storageLabel->palette();
    // Colours are resolved again on every change, against this widget's current scheme.
    palette.setColor(QPalette::Window, Theme::color(ThemeColor::CoralWash, this));
    palette.setColor(QPalette::WindowText, Theme::color(ThemeColor::CoralText, this));
    m_storageLabel->setPalette(palette);
    // An empty problem hides the line, so it takes no room above the page.
    m_storageLabel->setVisible(!problem.isEmpty());
}

void DashboardView::showCurrentPage()
{
    // Null on the first call, and also if the page has already been deleted, because `QPointer`
    // clears itself.
    if (m_page) {
        // Out of sight and out of the layout now; deleted once the event that asked is done.
        m_page->hide();
        m_pageArea->layout()->removeWidget(m_page);
        // Delayed rather than deleted now, because the handler that changed the page may belong to
        // this very page.
        m_page->deleteLater();
    }
    m_page = makePage(m_context.nav.page(), m_context, m_pageArea);
    // Added after the storage label, so the label stays above the page.
    m_pageArea->layout()->addWidget(m_page);
    m_page->show();
}

} // namespace sayloft
