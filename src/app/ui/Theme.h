#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>

class QWidget;

namespace sayloft {

enum class ColorScheme;

// The two looks every window is drawn in.
enum class Appearance { Light, Dark };

// The program's named colours. `Ink` panels stay dark in both appearances; the `OnInk` family is
// the same in both; the others follow the appearance.
enum class ThemeColor {
    Ink,
    InkRaised,
    OnInk,
    OnInkSecondary,
    OnInkTertiary,
    Paper,
    Surface,
    TextPrimary,
    TextSecondary,
    Rule,
    Coral,
    CoralText,
    CoralWash,
};

// The shared look of the program's windows: thirteen named colours resolved per appearance.
//
// There is no process-wide appearance variable: a window carries its appearance as a property
// (set by whoever shows it: the snapshot from "--dark", the application from the desktop's colour
// scheme), and a container that must stay dark in both appearances (the dashboard's sidebar, the
// home page's hero card) is marked forced-dark. A widget finds its appearance by walking up its
// parents, so colours are resolved at paint time and a change of appearance is one repaint.
// Main thread.
namespace Theme {

inline constexpr std::array<ThemeColor, 13> kAllColors { ThemeColor::Ink, ThemeColor::InkRaised, ThemeColor::OnInk,
    ThemeColor::OnInkSecondary, ThemeColor::OnInkTertiary, ThemeColor::Paper, ThemeColor::Surface,
    ThemeColor::TextPrimary, ThemeColor::TextSecondary, ThemeColor::Rule, ThemeColor::Coral, ThemeColor::CoralText,
    ThemeColor::CoralWash };

// The colour's own name: "ink", "inkRaised", "onInk", … "coralWash".
QString name(ThemeColor color);

// The colour in that appearance (sRGB; the OnInk family carries its opacity as alpha).
QColor color(ThemeColor color, Appearance appearance);

// The appearance `widget` is drawn in: Dark inside a forced-dark container, else the appearance
// of the nearest ancestor (or the widget itself) that carries one, else Light.
Appearance appearanceOf(const QWidget* widget);

// `color(c, appearanceOf(widget))`.
QColor color(ThemeColor color, const QWidget* widget);

// Marks a top-level widget (or any subtree root) as drawn in `appearance`: sets the property
// children find, gives it the appearance's palette (which Qt propagates to every child), and
// repaints the subtree. Forced-dark containers keep their dark palette.
void setAppearance(QWidget* root, Appearance appearance);

// Marks a container that stays dark in both appearances and gives it the dark palette.
void forceDark(QWidget* container);
bool isForcedDark(const QWidget* widget);

// The widget palette of an appearance: window paper, text textPrimary, base surface, highlight,
// link and accent coralText, placeholder textSecondary, mid rule.
QPalette palette(Appearance appearance);

// The appearance to use when nothing overrides it: the desktop's colour scheme when it states
// one, else the lightness of the palette's window colour (Qt 6.4 has no colour-scheme query).
Appearance systemAppearance(ColorScheme scheme, const QPalette& systemPalette);

} // namespace Theme
} // namespace sayloft
