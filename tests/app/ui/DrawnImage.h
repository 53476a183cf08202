#pragma once

#include <QImage>
#include <QWidget>

namespace sayloft::test {

// What `widget` itself draws, on a transparent image without its parents' background, so that a
// translucent fill shows as its own alpha.
inline QImage drawnImage(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace sayloft::test
