/*
 * Implements the small themed widgets used on the Home page. A label re-resolves its theme colour
 * when its palette or parent changes. A glyph is drawn centred in a fixed box. A one-pixel rule is
 * painted in the theme's rule colour. Each widget stores a theme colour, not a real colour, and
 * turns it into a `QColor` against itself at the moment it applies or paints it.
 */
#include "dashboard/HomeLabels.h"

#include "ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace sayloft {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
    // Application names and tips come from outside: never interpreted as rich text.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyColor();
}

void ThemedLabel::setColor(ThemeColor color)
{
    m_color = color;
    applyColor();
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A parent change can move the label under a forced-dark ancestor, so the colour must be
    // looked up again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

void ThemedLabel::applyColor()
{
    const QColor wanted = Theme::color(m_color, this);
    // The `setPalette` below itself sends a `PaletteChange` back into `changeEvent`. Returning
    // when the colour is already set explicitly ends that round trip instead of repeating it
    // forever.
    if (palette().color(QPalette::WindowText) == wanted && palette().isBrushSet(QPalette::Active, QPalette::WindowText)) {
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::WindowText, wanted);
    // Text is set to the same colour as WindowText, so both roles read alike.
    p.setColor(QPalette::Text, wanted);
    setPalette(p);
}

GlyphView::GlyphView(std::string name, int glyphSize, ThemeColor color, QSize box, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_glyphSize(glyphSize)
    , m_color(color)
{
    setFixedSize(box);
}

void GlyphView::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*)
{
    // The pixmap is requested at the screen's pixel ratio, so the glyph stays sharp on
    // high-density displays.
    const QPixmap glyph
        = Symbols::pixmap(m_name, m_glyphSize, Theme::color(m_color, this), std::nullopt, devicePixelRatioF());
    // Nothing is drawn when no pixmap comes back.
    if (glyph.isNull()) {
        return;
    }
    QPainter painter(this);
    // The glyph is centred in its box; for example, a 16 glyph in a 24 box starts at (4, 4).
    const QPointF origin((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0);
    painter.drawPixmap(origin, glyph);
}

Hairline::Hairline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    // One pixel tall and stretched to the full width the layout gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::Rule, this));
}

} // namespace sayloft
