/*
 * Label and glyph widgets whose colour is a ThemeColor name, not a fixed QColor. Theme::color is
 * looked up with the widget itself: the label re-reads it on palette or parent changes, and the
 * glyph re-reads it on every paint.
 */
#include "dashboard/ThemedLabel.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>

namespace sayloft {

ThemedLabel::ThemedLabel(const QString& text, TextStyle style, ThemeColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
    // Plain text format keeps any markup-like characters in the text literal.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(TextStyles::font(style));
    recolor();
}

void ThemedLabel::setColor(ThemeColor color)
{
    m_color = color;
    recolor();
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Theme::color is given this widget, so the colour is looked up again when the palette or the
    // parent changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        recolor();
    }
}

void ThemedLabel::recolor()
{
    const QColor color = Theme::color(m_color, this);
    // setPalette sends another PaletteChange that comes back here. Returning when the colour
    // already matches ends that loop and avoids needless repaints.
    if (palette().color(QPalette::WindowText) == color) {
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

ThemedGlyph::ThemedGlyph(std::string name, int size, ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_color(color)
{
    // The glyph is a square of `size`, which paintEvent then reads back as width().
    setFixedSize(size, size);
}

void ThemedGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pixmap is requested at the widget's size and device pixel ratio, with the colour looked
    // up at paint time.
    painter.drawPixmap(rect(), Symbols::pixmap(m_name, width(), Theme::color(m_color, this), {}, devicePixelRatioF()));
}

} // namespace sayloft
