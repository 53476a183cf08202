/*
 * Sets up a form page: a header over a scroll area that holds the given form inside padded insets.
 * The column holding them is not in any layout of the page; `resizeEvent` places it by hand,
 * capping its width at `kMaximumColumnWidth` and centring it. The size hints pass on the column's
 * own hints, with the preferred width capped the same way.
 */
#include "dashboard/FormPage.h"

#include "dashboard/PageHeader.h"
#include "ui/ThemedScrollBar.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sayloft {

FormPage::FormPage(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_column(new QWidget(this))
    , m_header(new PageHeader(title, subtitle, true, m_column))
    , m_scroll(new QScrollArea(m_column))
    , m_content(content)
{
    setObjectName(QStringLiteral("formPage"));
    m_column->setObjectName(QStringLiteral("formColumn"));

    // The form's own holder carries the insets, so the content keeps its own margins.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("formHolder"));
    auto* holderLayout = new QVBoxLayout(holder);
    // The insets sit on the holder, so the scroll area's content keeps its own margins.
    holderLayout->setContentsMargins(kContentSideInset, kContentTopInset, kContentSideInset, kContentBottomInset);
    holderLayout->setSpacing(0);
    if (m_content) {
        holderLayout->addWidget(m_content);
    }
    // The stretch keeps a short form at the top instead of spread down the viewport.
    holderLayout->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("formScrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, and with the horizontal bar off the form never
    // scrolls sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, m_scroll));
    m_scroll->setWidget(holder);
    // The page's paper shows behind the form's sections.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
}

QSize FormPage::sizeHint() const
{
    // Only the width is capped; the height stays the column's own.
    return m_column->sizeHint().boundedTo(QSize(kMaximumColumnWidth, QWIDGETSIZE_MAX));
}

QSize FormPage::minimumSizeHint() const
{
    return m_column->minimumSizeHint();
}

void FormPage::resizeEvent(QResizeEvent* event)
{
    // At most the column's width, centred; a narrower page gives the column all of it.
    const int width = std::min(event->size().width(), kMaximumColumnWidth);
    // A page 1000 wide gives a column 820 wide at x = 90. A page 700 wide gives a column 700 wide
    // at x = 0.
    m_column->setGeometry((event->size().width() - width) / 2, 0, width, event->size().height());
    QWidget::resizeEvent(event);
}

} // namespace sayloft
