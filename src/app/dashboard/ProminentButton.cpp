/*
 * Sizes and paints a filled accent button by hand: sizeHint measures the text plus padding and an
 * optional glyph, and paintEvent draws the fill, a focus ring and the centred glyph and text
 * itself.
 */
#include "dashboard/ProminentButton.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QPainter>

namespace sayloft {

namespace {

constexpr int kGlyphSize = 12;
constexpr int kGlyphGap = 6;

// Large buttons are 30 pixels tall and padded 14 on each side; Regular ones are 24 tall and padded
// 10.
int heightOf(ProminentButton::Size size)
{
    return size == ProminentButton::Size::Large ? 30 : 24;
}

int paddingOf(ProminentButton::Size size)
{
    return size == ProminentButton::Size::Large ? 14 : 10;
}

} // namespace

ProminentButton::ProminentButton(const QString& text, const std::string& symbol, Size size, QWidget* parent)
    : QPushButton(text, parent)
    , m_symbol(symbol)
    , m_size(size)
{
    setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Body), QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProminentButton::sizeHint() const
{
    // For example, text 40 pixels wide at Regular size with a glyph: 40 + 2 × 10 + 12 + 6 = 78
    // wide by 24 tall.
    int width = fontMetrics().horizontalAdvance(text()) + 2 * paddingOf(m_size);
    if (!m_symbol.empty()) {
        width += kGlyphSize + kGlyphGap;
    }
    return { width, heightOf(m_size) };
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::color(ThemeColor::CoralText, this);
    if (!isEnabled()) {
        // A disabled fill fades to 35% opacity; a pressed button's fill is 15% darker.
        fill.setAlphaF(0.35);
    } else if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Inset by half a pixel so the antialiased outline stays within the widget's rect.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(ThemeColor::Coral, this), 2));
        painter.setBrush(Qt::NoBrush);
        // A 2-pixel pen on a rect inset by 1 keeps the whole ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

    const QColor ink(255, 255, 255, isEnabled() ? 255 : 180);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int contentWidth = textWidth + (m_symbol.empty() ? 0 : kGlyphSize + kGlyphGap);
    int x = (width() - contentWidth) / 2;
    if (!m_symbol.empty()) {
        painter.drawPixmap(QRect(x, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize),
            Symbols::pixmap(m_symbol, kGlyphSize, ink, {}, devicePixelRatioF()));
        x += kGlyphSize + kGlyphGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sayloft
