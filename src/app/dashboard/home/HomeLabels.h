#pragma once

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QWidget>

#include <string>

namespace sayloft {

class ThemedLabel;

// A themed label (plain text, re-coloured with the appearance) in a font of its own: the Home page
// sets weights and sizes beyond the text styles (the greeting, semibold facts, medium names).
ThemedLabel* themedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent);

// One of the program's glyphs, centred in a box of its own, painted in a theme colour. Decorative:
// it has no accessible name. Main thread; owned by its parent widget.
class GlyphView : public QWidget
{
    Q_OBJECT

public:
    GlyphView(std::string name, int glyphSize, ThemeColor color, QSize box, QWidget* parent = nullptr);

    void setColor(ThemeColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    int m_glyphSize;
    ThemeColor m_color;
};

// A filled accent button with a glyph before its text, for the one main action of a panel ("Play
// all 3"); dimmed while disabled. Main thread; owned by its parent widget.
class AccentButton : public QAbstractButton
{
    Q_OBJECT

public:
    AccentButton(std::string glyph, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_glyph;
};

} // namespace sayloft
