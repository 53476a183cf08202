/*
 * Paints a push button as a filled rounded plate with a centred label, optionally led by a small
 * icon. Its size comes from the label's width plus fixed padding. sizeHint() and paintEvent() use
 * the same icon size and gap, so the hinted width matches what is drawn.
 */
#include "ui/ProminentButton.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace sayloft {

namespace {

constexpr int kRegularHeight = 26;
constexpr int kLargeHeight = 32;
constexpr int kSidePadding = 14;
constexpr qreal kRadius = 6.0;
constexpr qreal kDisabledOpacity = 0.45;
constexpr int kIconSize = 12; // a glyph before the label, when the button has an icon
constexpr int kIconGap = 6;

} // namespace

ProminentButton::ProminentButton(const QString& text, Size size, QWidget* parent)
    : QPushButton(text, parent)
    , m_size(size)
{
    setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Body), QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

QSize ProminentButton::sizeHint() const
{
    const int height = m_size == Size::Large ? kLargeHeight : kRegularHeight;
    const int glyph = icon().isNull() ? 0 : kIconSize + kIconGap;
    // Example: a 60 px label with an icon asks for 60 + 12 + 6 + 2 × 14 = 106 px.
    return { QFontMetrics(font()).horizontalAdvance(text()) + glyph + 2 * kSidePadding, height };
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    QColor fill = Theme::color(ThemeColor::CoralText, this);
    if (isDown()) {
        // A pressed plate is drawn about 13% darker.
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.setPen(Theme::color(ThemeColor::Paper, this));
    painter.setFont(font());
    if (icon().isNull()) {
        painter.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // The icon and label are centred as one group. The text box is one pixel wider than the
        // measured advance.
        const int left = (width() - kIconSize - kIconGap - textWidth) / 2;
        painter.drawPixmap(QRect(left, (height() - kIconSize) / 2, kIconSize, kIconSize),
            icon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
        painter.drawText(
            QRect(left + kIconSize + kIconGap, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        QPen ring(Theme::color(ThemeColor::Coral, this), 2);
        painter.setPen(ring);
        // The focus ring is drawn last, over the label, and inset by one pixel so its 2 px pen
        // stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }
}

} // namespace sayloft
