/*
 * Paints a scroll bar itself while leaving its geometry to the style: thumbRect asks the current
 * style where the slider lies, and paintEvent fills the bar with paper and draws a rounded thumb
 * inside that rectangle.
 */
#include "ui/ThemedScrollBar.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace sayloft {

namespace {

constexpr int kAcross = 3; // blank pixels either side of the thumb
constexpr int kAlong = 2; // blank pixels at the thumb's ends
constexpr qreal kRadius = 3;

} // namespace

ThemedScrollBar::ThemedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

QRect ThemedScrollBar::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void ThemedScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::Paper, this));
    // With nothing to scroll only the paper is painted.
    if (minimum() == maximum()) {
        return;
    }
    const QRect slider = thumbRect();
    // A vertical 14 × 60 slider loses 3 pixels on each side and 2 at each end, giving an 8 × 56
    // thumb.
    const QRect thumb = orientation() == Qt::Vertical ? slider.adjusted(kAcross, kAlong, -kAcross, -kAlong)
                                                      : slider.adjusted(kAlong, kAcross, -kAlong, -kAcross);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(ThemeColor::TextSecondary, this));
    painter.drawRoundedRect(thumb, kRadius, kRadius);
}

} // namespace sayloft
