#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>
#include <string_view>

namespace sayloft {

// The program's monochrome glyphs, drawn for it as SVG files and named like the symbols the
// windows ask for ("text.bubble", "speaker.wave.3.fill"). Each is drawn in one colour; a glyph
// with a variable value ("speaker.wave.3.fill") shows as many of its layers as the value reaches
// (0.34 one wave, 0.67 two, 1.0 three). Main thread (they paint through QPainter).
namespace Symbols {

// Whether a glyph of that name exists.
bool has(std::string_view name);

// The glyph at `size` × `size` logical pixels on a display of `devicePixelRatio`, drawn in
// `color`; a null pixmap for an unknown name.
QPixmap pixmap(std::string_view name, int size, const QColor& color, std::optional<double> variableValue = {},
    qreal devicePixelRatio = 1.0);

// The glyph as an icon with the usual tray and button sizes; a null icon for an unknown name.
QIcon icon(std::string_view name, const QColor& color, std::optional<double> variableValue = {});

// The glyph as an icon like icon(), ringed with `edge`: drawn a little smaller, inside a band of
// that colour, so that it stands out on a background of its own colour too.
QIcon outlinedIcon(
    std::string_view name, const QColor& color, const QColor& edge, std::optional<double> variableValue = {});

// The program's own coloured icon (the desktop file's and the windows').
QIcon appIcon();

} // namespace Symbols
} // namespace sayloft
