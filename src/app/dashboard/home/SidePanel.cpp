/*
 * Paints the side column's rounded card and keeps its content in one replaceable child under the
 * title: body() makes that child on first use, every add goes into it, and clearContent deletes it
 * along with everything parented to it.
 */
#include "dashboard/home/SidePanel.h"

#include "dashboard/home/HomeLabels.h"
#include "ui/ThemedLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sayloft {

SidePanel::SidePanel(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(kSpacing);
    m_title = themedLabel(title, TextStyles::font(TextStyle::Headline), ThemeColor::TextPrimary, this);
    m_column->addWidget(m_title);
}

void SidePanel::addContent(QWidget* content)
{
    body()->addWidget(content);
}

void SidePanel::addContent(QLayout* content)
{
    body()->addLayout(content);
}

void SidePanel::clearContent()
{
    // Deleting the container takes its layout and every widget parented to it; the next add or
    // contentParent call makes a fresh one.
    delete m_body;
    m_body = nullptr;
}

QWidget* SidePanel::contentParent()
{
    return body()->parentWidget();
}

QVBoxLayout* SidePanel::body()
{
    if (!m_body) {
        m_body = new QWidget(this);
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kSpacing);
        m_column->addWidget(m_body);
        // A child made after its parent is already visible is not shown on its own, so it is shown
        // here.
        m_body->show();
    }
    return static_cast<QVBoxLayout*>(m_body->layout());
}

void SidePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px border's stroke on whole pixels inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, Theme::color(ThemeColor::Surface, this));
    painter.setPen(QPen(Theme::color(ThemeColor::Rule, this), 1.0));
    painter.drawPath(shape);
}

} // namespace sayloft
