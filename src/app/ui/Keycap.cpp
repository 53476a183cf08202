/*
 * Draws a short key label as a fixed-size keycap. Its size comes from sizeHint() and is set again
 * whenever the text or the font changes. paintEvent draws, in order, a one-pixel shadow under the
 * cap, the fill, an inset border and the centred text. Colours are taken from the theme at each
 * paint.
 */
#include "ui/Keycap.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sayloft {
namespace {

constexpr int kMinimumEdge = 22;
constexpr int kPadding = 5;
constexpr qreal kRadius = 5.0;

} // namespace

Keycap::Keycap(const QString& text, bool onInk, QWidget* parent)
    : QWidget(parent)
    , m_onInk(onInk)
{
    setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Body), QFont::DemiBold));
    // The size is also pinned by setFixedSize(), so layouts cannot stretch the cap.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void Keycap::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(QStringLiteral("key ") + text);
    updateSize();
    update();
}

QSize Keycap::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Padding adds only to the width: a 10-pixel text gives max(22, 10) + 10 = 32, while the
    // height is max(22, the font's line height).
    const int width = std::max(kMinimumEdge, metrics.horizontalAdvance(m_text)) + 2 * kPadding;
    return { width, std::max(kMinimumEdge, metrics.height()) };
}

QSize Keycap::minimumSizeHint() const
{
    // Same as sizeHint(), so a layout never shrinks the cap below its text.
    return sizeHint();
}

void Keycap::changeEvent(QEvent* event)
{
    // A new font changes the text's metrics, so the fixed size is computed again.
    if (event->type() == QEvent::FontChange)
        updateSize();
    QWidget::changeEvent(event);
}

void Keycap::updateSize()
{
    setFixedSize(sizeHint());
}

void Keycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cap sits one pixel above the widget's bottom so that its hard shadow shows below it.
    const QRectF cap(0, 0, width(), height() - 1);
    const QColor white(255, 255, 255);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(m_onInk ? 0.30f : 0.08f);
    QColor fill = m_onInk ? white : Theme::color(ThemeColor::Surface, this);
    QColor border = m_onInk ? white : Theme::color(ThemeColor::Rule, this);
    if (m_onInk) {
        // On a dark panel the white fill and border are drawn at 10% and 18% opacity.
        fill.setAlphaF(0.10f);
        border.setAlphaF(0.18f);
    }

    QPainterPath shape;
    shape.addRoundedRect(cap, kRadius, kRadius);
    // The cap shifted down a pixel, minus the cap itself, leaves only a thin crescent along the
    // bottom edge.
    painter.fillPath(shape.translated(0, 1).subtracted(shape), shadow);
    painter.fillPath(shape, fill);
    // Stroked inside the edge: a one-pixel line centred half a pixel in.
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

    painter.setPen(Theme::color(m_onInk ? ThemeColor::OnInk : ThemeColor::TextPrimary, this));
    painter.setFont(font());
    painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace sayloft
