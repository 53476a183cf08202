#include "shell/selftest/SelfTestPages.h"

#include "shell/selftest/SelfTest.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace sayloft::SelfTestPages {

namespace {

constexpr double kScale = 2.0;
// The widest and highest page in points; QImage refuses more than about this many pixels a side.
constexpr double kMaxSide = 16384.0;

const QString kPinnedFamily = QStringLiteral("DejaVu Sans");

// The rectangle with its lower-left corner at (x, y) in a page `pageHeight` high whose y grows
// upward, in the painter's top-left coordinates.
QRectF fromBottomLeft(double x, double y, double width, double height, double pageHeight)
{
    return QRectF(x, pageHeight - y - height, width, height);
}

// A white page at twice the size, with a painter that draws in points. Nothing for a size that
// cannot be an image.
std::optional<QImage> blankPage(QSizeF size)
{
    const double width = size.width();
    const double height = size.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0 || width > kMaxSide
        || height > kMaxSide)
        return std::nullopt;
    QImage image(static_cast<int>(std::ceil(width * kScale)), static_cast<int>(std::ceil(height * kScale)),
        QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    return image;
}

void preparePainter(QPainter& painter, const QFont& font)
{
    painter.scale(kScale, kScale);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
}

// One line whose line box has its lower-left corner at (x, y) in bottom-up page coordinates.
void drawLine(QPainter& painter, const QString& text, double x, double y, double pageHeight)
{
    const QFontMetricsF metrics(painter.font());
    const QRectF box = fromBottomLeft(x, y, metrics.horizontalAdvance(text), metrics.height(), pageHeight);
    painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), text);
}

// A paragraph wrapped inside its box, from the box's top-left corner; what does not fit is cut.
void drawWrapped(QPainter& painter, const QString& text, const QRectF& box)
{
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace

QFont systemFont(int pixelSize)
{
    QFont font(kPinnedFamily);
    font.setPixelSize(pixelSize);
    return font;
}

QFont highlightFont()
{
    constexpr int kPixelSize = 18;
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(kPixelSize);
    // Font matching answers a look-alike for a family that is missing; only the real one counts.
    if (QFontInfo(arial).family() == QLatin1String("Arial"))
        return arial;
    return systemFont(kPixelSize);
}

std::optional<QImage> render(
    const std::vector<std::u16string>& paragraphs, const std::vector<std::u16string>& sidebar, QSizeF size)
{
    std::optional<QImage> image = blankPage(size);
    if (!image)
        return std::nullopt;
    const double pageHeight = size.height();
    QPainter painter(&*image);
    preparePainter(painter, systemFont(16));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        drawWrapped(painter, QString::fromStdU16String(paragraphs[i]),
            fromBottomLeft(60, pageHeight - 90 - 90 * double(i), 560, 50, pageHeight));
    }
    for (std::size_t j = 0; j < sidebar.size(); ++j)
        drawLine(painter, QString::fromStdU16String(sidebar[j]), 760, pageHeight - 60 - 30 * double(j), pageHeight);
    return image;
}

std::optional<QImage> renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size)
{
    std::optional<QImage> image = blankPage(size);
    if (!image)
        return std::nullopt;
    const double pageHeight = size.height();
    QPainter painter(&*image);
    preparePainter(painter, systemFont(17));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        drawWrapped(painter, QString::fromStdU16String(paragraphs[i]),
            fromBottomLeft(50, pageHeight - 80 - 88 * double(i), 780, 50, pageHeight));
    }
    return image;
}

std::optional<QImage> renderHighlighted(QSizeF size)
{
    std::optional<QImage> image = blankPage(size);
    if (!image)
        return std::nullopt;
    const double pageHeight = size.height();
    QPainter painter(&*image);
    preparePainter(painter, highlightFont());

    const QString highlighted = QString::fromStdU16String(SelfTest::kHighlightedSentence);
    drawLine(painter, QStringLiteral("This first sentence is not selected at all."), 60, pageHeight - 70, pageHeight);
    const QFontMetricsF metrics(painter.font());
    const double w = metrics.horizontalAdvance(highlighted);
    const double h = metrics.height();
    // 2 points beyond the text on either side, 3 above and below its line box.
    painter.fillRect(fromBottomLeft(58, pageHeight - 133, w + 4, h + 6, pageHeight), kHighlight);
    drawLine(painter, highlighted, 60, pageHeight - 130, pageHeight);
    drawLine(
        painter, QStringLiteral("And this final sentence is also not selected."), 60, pageHeight - 190, pageHeight);
    return image;
}

RgbaImage toRgbaImage(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RgbaImage out;
    if (image.isNull())
        return out;
    out.width = image.width();
    out.height = image.height();
    const std::size_t rowBytes = std::size_t(out.width) * 4;
    out.bytes.resize(rowBytes * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.bytes.data() + rowBytes * std::size_t(y), image.constScanLine(y), rowBytes);
    return out;
}

} // namespace sayloft::SelfTestPages
