#pragma once

#include <QColor>
#include <QPixmap>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

class QWidget;

namespace sayloft {

enum class ThemeColor;

// Gives a label (or any widget drawing with its palette's text colour) a theme colour for its text:
// on ink the forced-dark palette's text colour is the paper's, not onInk.
void setTextColor(QWidget* widget, ThemeColor color);

// White at an opacity: the sidebar's hover fills, tracks, dividers and empty bars on ink.
QColor whiteAt(double opacity);

// The glyphs one sidebar widget paints, kept once drawn: a repaint then costs no SVG parsing. Keyed
// by name, size, colour and pixel ratio, so an appearance change simply draws new ones. Each widget
// owns its own; main thread.
class GlyphCache
{
public:
    // Symbols::pixmap of the glyph; a null pixmap for an unknown name.
    const QPixmap& get(std::string_view name, int size, const QColor& color, qreal devicePixelRatio);

private:
    using Key = std::tuple<std::string, int, QRgb, qreal>;
    std::map<Key, QPixmap> m_pixmaps;
};

} // namespace sayloft
