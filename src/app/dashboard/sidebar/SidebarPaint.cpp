/*
 * Small paint helpers shared by the sidebar's widgets: a palette text colour from the theme,
 * translucent white, and a per-widget store of drawn glyph pixmaps.
 */
#include "dashboard/sidebar/SidebarPaint.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace sayloft {

void setTextColor(QWidget* widget, ThemeColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::color(color, widget));
    widget->setPalette(palette);
}

QColor whiteAt(double opacity)
{
    // The opacity is clamped to 0..1, then scaled and rounded: 0.08 gives alpha 20, 0.14 gives 36
    // and 0.04 gives 10.
    return QColor(255, 255, 255, static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
}

const QPixmap& GlyphCache::get(std::string_view name, int size, const QColor& color, qreal devicePixelRatio)
{
    // The key includes the pixel ratio and the exact RGBA, so moving to another screen or theme
    // colour draws a new pixmap.
    Key key { std::string(name), size, color.rgba(), devicePixelRatio };
    auto found = m_pixmaps.find(key);
    if (found == m_pixmaps.end()) {
        // Drawn only on a miss, and a null result is stored too. The returned reference stays
        // valid because std::map never moves its nodes on insert.
        found = m_pixmaps.emplace(std::move(key), Symbols::pixmap(name, size, color, std::nullopt, devicePixelRatio))
                    .first;
    }
    return found->second;
}

} // namespace sayloft
