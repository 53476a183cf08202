/*
 * Keeps a list of widgets with their theme colours and recolours each one's text on add() and
 * again on every apply().
 */
#include "forms/ThemedText.h"

#include <QLabel>
#include <QPalette>

namespace sayloft {

namespace {

// The palette is left untouched when both text colours already match and the active WindowText
// brush is set on the widget itself, not merely inherited. This keeps an apply() that runs on a
// palette change from setting the palette again.
void colour(QWidget& widget, ThemeColor themeColor)
{
    const QColor wanted = Theme::color(themeColor, &widget);
    QPalette palette = widget.palette();
    if (palette.color(QPalette::WindowText) == wanted && palette.color(QPalette::ButtonText) == wanted
        && palette.isBrushSet(QPalette::Active, QPalette::WindowText)) {
        return;
    }
    palette.setColor(QPalette::WindowText, wanted);
    palette.setColor(QPalette::ButtonText, wanted);
    palette.setColor(QPalette::Text, wanted);
    widget.setPalette(palette);
}

} // namespace

void ThemedText::add(QWidget* widget, ThemeColor color)
{
    m_widgets.emplace_back(widget, color);
    colour(*widget, color);
}

QLabel* ThemedText::addLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    add(label, color);
    return label;
}

void ThemedText::apply() const
{
    for (const auto& [widget, color] : m_widgets) {
        // The QPointer becomes null once its widget is destroyed. The entry stays in the list and
        // is skipped from then on.
        if (widget) {
            colour(*widget, color);
        }
    }
}

} // namespace sayloft
