#pragma once

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <string>

namespace sayloft {

// A plain-text label in one of the theme's colours, looked up again whenever the appearance of the
// window (a palette change) or its place in the tree changes, so it reads right on paper and on a
// forced-dark card. Main thread; owned by its parent widget.
class ThemedLabel : public QLabel
{
    Q_OBJECT

public:
    ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent = nullptr);

    void setColor(ThemeColor color);
    ThemeColor color() const { return m_color; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    ThemeColor m_color;
};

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

// A button drawn as a link: its text in the accent colour, nothing behind it ("Dismiss", "Open
// queue"). Main thread; owned by its parent widget.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    LinkButton(const QString& text, const QFont& font, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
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
