/*
 * Loads glyph SVGs from the resource tree and can strip layers above a variable value. It renders
 * the result at the requested size and recolours every drawn pixel to one colour. pixmap() is the
 * single renderer. icon() and outlinedIcon() call it once for each size in a fixed list.
 * outlinedPixmap() stamps shifted copies in the edge colour around a smaller glyph to form a ring.
 */
#include "ui/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace sayloft::Symbols {

namespace {

QString resourcePath(std::string_view name)
{
    // Example: "text.bubble" becomes ":/symbols/text.bubble.svg".
    return QStringLiteral(":/symbols/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        + QStringLiteral(".svg");
}

// The layers a variable value switches on: "wave1" … "waveN" in the file, one line each. Those
// above the value are dropped; a glyph without such layers is left whole.
QByteArray withLayers(QByteArray svg, std::optional<double> variableValue)
{
    if (!variableValue) {
        return svg;
    }
    int layers = 0;
    // Counts consecutive layers from wave1 upwards; the first missing number ends the count, so
    // any higher numbers are ignored.
    while (svg.contains(QByteArray("id=\"wave") + QByteArray::number(layers + 1) + '"')) {
        ++layers;
    }
    // 0.34 → 1, 0.67 → 2, 1.0 → 3 of three layers.
    const int shown = std::clamp(static_cast<int>(std::ceil(*variableValue * layers - 0.05)), 0, layers);
    QList<QByteArray> lines = svg.split('\n');
    QByteArray kept;
    // Filtering works line by line, so a layer's id and its whole element must sit on one line.
    for (const QByteArray& line : lines) {
        bool drop = false;
        for (int layer = shown + 1; layer <= layers; ++layer) {
            if (line.contains(QByteArray("id=\"wave") + QByteArray::number(layer) + '"')) {
                drop = true;
            }
        }
        if (!drop) {
            kept += line + '\n';
        }
    }
    return kept;
}

} // namespace

bool has(std::string_view name)
{
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(
    std::string_view name, int size, const QColor& color, std::optional<double> variableValue, qreal devicePixelRatio)
{
    QFile file(resourcePath(name));
    // A size of zero or less, or a file that cannot be opened, gives a null pixmap.
    if (size <= 0 || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QSvgRenderer renderer(withLayers(file.readAll(), variableValue));
    if (!renderer.isValid()) {
        return {};
    }
    // Example: 16 logical px at ratio 2 makes a 32-pixel image, which is tagged back to 16 logical
    // px below.
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The files are drawn in black; only their shape counts.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

namespace {

constexpr int kIconSizes[] = { 16, 22, 24, 32, 48, 64 };

QPixmap outlinedPixmap(
    std::string_view name, int size, const QColor& color, const QColor& edge, std::optional<double> variableValue)
{
    // A band of 1 px at the tray's sizes, wider on the large ones.
    const int band = std::max(1, size / 20);
    // Example: at 48 px the band is 2 px and the glyph 44 px; at 16 px the band is 1 px and the
    // glyph 14 px.
    const int inner = size - 2 * band;
    const QPixmap shape = pixmap(name, inner, edge, variableValue);
    const QPixmap glyph = pixmap(name, inner, color, variableValue);
    if (shape.isNull() || glyph.isNull()) {
        return {};
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        for (int dy = -band; dy <= band; ++dy) {
            for (int dx = -band; dx <= band; ++dx) {
                // Offsets are kept within a rough disc of radius band. The added band rounds the
                // disc outwards, so at band 1 all eight neighbours are stamped, since 1 + 1 ≤ 2.
                if (dx * dx + dy * dy <= band * band + band) {
                    painter.drawPixmap(band + dx, band + dy, shape);
                }
            }
        }
        // The glyph in its own colour is drawn last, over the ring.
        painter.drawPixmap(band, band, glyph);
    }
    return QPixmap::fromImage(image);
}

} // namespace

QIcon icon(std::string_view name, const QColor& color, std::optional<double> variableValue)
{
    // Checked first, so an unknown name gives a null icon rather than an icon holding null
    // pixmaps.
    if (!has(name)) {
        return {};
    }
    QIcon made;
    for (int size : kIconSizes) {
        made.addPixmap(pixmap(name, size, color, variableValue));
    }
    return made;
}

QIcon outlinedIcon(std::string_view name, const QColor& color, const QColor& edge, std::optional<double> variableValue)
{
    if (!has(name)) {
        return {};
    }
    QIcon made;
    for (int size : kIconSizes) {
        made.addPixmap(outlinedPixmap(name, size, color, edge, variableValue));
    }
    return made;
}

QIcon appIcon()
{
    return QIcon(resourcePath("app.sayloft"));
}

} // namespace sayloft::Symbols
