#pragma once

#include "ui/Theme.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QFont;
class QLabel;

namespace sayloft {

// The theme colours of a view's texts: each registered widget's text colour (window text and
// button text) is set to its theme colour, resolved for the widget's own appearance. The view calls
// apply() when it is shown and on every palette change, so an appearance change is one repaint.
// Main thread; held by value by the view whose widgets it colours.
class ThemedText
{
public:
    // Colours `widget` at once (as far as its appearance is known yet) and on every apply().
    void add(QWidget* widget, ThemeColor color);
    // A wrapping label in `font` and `color`, child of `parent`. Its text is always plain text, never
    // markup: application names, sites, sentences and server messages come from outside.
    QLabel* addLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent);
    void apply() const;

private:
    std::vector<std::pair<QPointer<QWidget>, ThemeColor>> m_widgets;
};

} // namespace sayloft
