#pragma once

#include <QLabel>
#include <QPalette>

class QAbstractButton;
class QFont;
class QTimer;
class QToolButton;

#include <string>
#include <vector>

namespace sayloft {

enum class ThemeColor;
enum class TextStyle;

// Plain text (never markup: it may hold names and text from outside) in a text style and a theme
// colour, re-coloured whenever the appearance changes: each text of every window keeps its own
// colour this way, so an appearance change is one repaint. Main thread.
class ThemedLabel final : public QLabel
{
    Q_OBJECT

public:
    ThemedLabel(const QString& text, TextStyle style, ThemeColor color, QWidget* parent = nullptr);
    // In a font outside the text styles (the setup guide's and the report's headings).
    ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent = nullptr);
    void setColor(ThemeColor color);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void recolor();
    ThemeColor m_color;
};

// A decorative glyph in a theme colour, `size` pixels square, drawn at paint time. Main thread.
class ThemedGlyph final : public QWidget
{
    Q_OBJECT

public:
    ThemedGlyph(std::string name, int size, ThemeColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    ThemeColor m_color;
};

// The small indeterminate spinner of work under way: an arc in the secondary text colour going round
// while the widget is shown. Main thread.
class BusySpinner final : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

// A ThemedLabel whose lines wrap.
ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent);

// The same colouring for the text of a widget that is not a label (a button, a check box, a text
// view): keeps `roles` of its palette at `color` of the appearance it is drawn in, now and again
// whenever its palette or its parent changes or it is shown.
void followThemeColor(QWidget* widget, ThemeColor color,
    std::vector<QPalette::ColorRole> roles = { QPalette::WindowText, QPalette::ButtonText, QPalette::Text });

// Gives `button` the glyph in a theme colour, now and again whenever the appearance changes.
void followThemeIcon(QAbstractButton* button, std::string symbol, ThemeColor color);

// A borderless glyph button, `buttonSize` square, with its tooltip and its accessible name (given
// apart: "Remove" and "Remove from queue").
QToolButton* makeGlyphButton(std::string symbol, int iconSize, int buttonSize, ThemeColor color, const QString& tip,
    const QString& name, QWidget* parent);

} // namespace sayloft
