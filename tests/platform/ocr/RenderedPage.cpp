#include "RenderedPage.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace sayloft::test {

RenderedPage renderPage(const QStringList& paragraphs, const PageLayout& layout)
{
    RenderedPage page;
    page.image = QImage(layout.width, layout.height, QImage::Format_RGBA8888_Premultiplied);
    page.image.fill(Qt::white);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(layout.pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    QPainter painter(&page.image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QFontMetrics metrics(font);
    const int lineHeight = metrics.lineSpacing() + layout.pixelSize / 4;
    const int columnWidth
        = (layout.width - 2 * layout.margin - (layout.columns - 1) * layout.columnGap) / std::max(1, layout.columns);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));

    int column = 0;
    int x0 = layout.margin;
    int y = layout.margin + metrics.ascent();
    auto nextLine = [&] {
        y += lineHeight;
        if (y + metrics.descent() > layout.height - layout.margin) {
            ++column;
            x0 = layout.margin + column * (columnWidth + layout.columnGap);
            y = layout.margin + metrics.ascent();
        }
        return column < layout.columns;
    };

    for (const QString& paragraph : paragraphs) {
        int x = x0;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const int advance = metrics.horizontalAdvance(word);
            if (x > x0 && x + advance > x0 + columnWidth) {
                if (!nextLine())
                    return page;
                x = x0;
            }
            painter.drawText(x, y, word);
            page.words << word;
            x += advance + space;
        }
        if (!nextLine() || !nextLine())
            return page;
    }
    return page;
}

QStringList readParagraphs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList paragraphs;
    for (const QString& block : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts)) {
        const QString joined = block.simplified();
        if (!joined.isEmpty())
            paragraphs << joined;
    }
    return paragraphs;
}

double wordAccuracy(const QStringList& expected, const QStringList& recognized)
{
    if (expected.isEmpty())
        return 1.0;
    // Longest common subsequence, one row at a time.
    std::vector<int> previous(recognized.size() + 1, 0);
    std::vector<int> current(recognized.size() + 1, 0);
    for (const QString& word : expected) {
        for (qsizetype j = 0; j < recognized.size(); ++j)
            current[j + 1] = word == recognized[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        std::swap(previous, current);
    }
    return double(previous.back()) / double(expected.size());
}

RgbaImage toRgbaImage(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RgbaImage out { rgba.width(), rgba.height(), {} };
    out.bytes.reserve(std::size_t(rgba.width()) * std::size_t(rgba.height()) * 4);
    for (int y = 0; y < rgba.height(); ++y)
        out.bytes.insert(out.bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    return out;
}

} // namespace sayloft::test
