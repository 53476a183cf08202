/*
 * Small building blocks of the Home page: themedLabel creates a ThemedLabel, GlyphView paints one
 * named symbol centred in a fixed box, and AccentButton paints a coral rounded button with a white
 * glyph before its text. Both painted widgets ask Symbols::pixmap for their glyph at every paint,
 * at the widget's device pixel ratio, and resolve theme colours then too, so an appearance change
 * needs only a repaint.
 */
#include "dashboard/home/HomeLabels.h"

#include "ui/ThemedLabel.h"

#include "ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace sayloft {

ThemedLabel* themedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
{
    return new ThemedLabel(text, font, color, parent);
}

GlyphView::GlyphView(std::string name, int glyphSize, ThemeColor color, QSize box, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_glyphSize(glyphSize)
    , m_color(color)
{
    // The box becomes the widget's fixed size; the glyph's own size is kept apart and only used to
    // centre it in paintEvent.
    setFixedSize(box);
}

void GlyphView::setColor(ThemeColor color)
{
    m_color = color;
    // The colour is stored as a theme role, not a QColor, and resolved on the next paint.
    update();
}

void GlyphView::paintEvent(QPaintEvent*)
{
    const QPixmap glyph
        = Symbols::pixmap(m_name, m_glyphSize, Theme::color(m_color, this), std::nullopt, devicePixelRatioF());
    // A name Symbols cannot draw gives a null pixmap, and the view stays blank.
    if (glyph.isNull()) {
        return;
    }
    QPainter painter(this);
    // Centring example: a 16-wide box with a 13-pixel glyph gives an x origin of (16 − 13) / 2 =
    // 1.5.
    const QPointF origin((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0);
    painter.drawPixmap(origin, glyph);
}

namespace {

constexpr int kAccentHeight = 24;
constexpr int kAccentPadding = 10;
constexpr int kAccentGlyphGap = 5;

QFont accentFont()
{
    return TextStyles::withWeight(TextStyles::font(TextStyle::Callout), QFont::Medium);
}

} // namespace

AccentButton::AccentButton(std::string glyph, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(std::move(glyph))
{
    setText(text);
    setFont(accentFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AccentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The glyph is 4 pixels shorter than a text line; paintEvent uses the same formula, so the
    // hint's width (padding on both sides, glyph, gap, text) matches what is drawn.
    const int glyph = metrics.height() - 4;
    return QSize(2 * kAccentPadding + glyph + kAccentGlyphGap + metrics.horizontalAdvance(text()), kAccentHeight);
}

void AccentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Disabled: everything after this, fill, glyph and text, is drawn at 45 % opacity.
        painter.setOpacity(0.45);
    }
    QColor fill = Theme::color(ThemeColor::CoralText, this);
    if (isDown()) {
        // While pressed the fill is darkened, darker(115) giving about 87 % of its brightness.
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const QColor onFill(Qt::white);
    const QFontMetrics metrics(font());
    const int glyph = metrics.height() - 4;
    const QPixmap mark = Symbols::pixmap(m_glyph, glyph, onFill, std::nullopt, devicePixelRatioF());
    if (!mark.isNull()) {
        painter.drawPixmap(QPointF(kAccentPadding, (height() - glyph) / 2.0), mark);
    }
    painter.setPen(onFill);
    // The text starts after the left padding, the glyph and the gap, at the same x the size hint
    // accounts for.
    painter.drawText(QRect(kAccentPadding + glyph + kAccentGlyphGap, 0, width(), height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sayloft
