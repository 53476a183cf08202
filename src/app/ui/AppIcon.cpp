/*
 * Paints an application's icon, which is looked up once when the widget is built, or a themed
 * placeholder glyph when that lookup found none.
 */
#include "ui/AppIcon.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

namespace sayloft {

AppIcon::AppIcon(AppIconCache& cache, const QString& desktopId, const QString& name, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(cache.icon(desktopId, name))
    , m_size(std::max(1, size))
{
    setFixedSize(m_size, m_size);
}

void AppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, rect());
        return;
    }
    // The placeholder's colour is read on each paint, so it follows appearance changes.
    painter.drawPixmap(rect(),
        Symbols::pixmap(
            "app.dashed", m_size, Theme::color(ThemeColor::TextSecondary, this), std::nullopt, devicePixelRatioF()));
}

} // namespace sayloft
