/*
 * Draws test pages for recognition and measures the text recovered from them. renderPage flows
 * plain paragraphs down a fixed number of columns; composePage parses a small page description
 * into elements and draws them with one moving pen position, recording every drawn word and every
 * gutter between columns. readParagraphs splits a text file into paragraphs, wordAccuracy compares
 * word lists, and toRgbaImage turns a QImage into packed bytes.
 */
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
    // Lines sit a quarter of the pixel size further apart than the font's spacing; at 800 wide,
    // margin 40, two columns and gap 40 a column is (800 − 80 − 40) / 2 = 340 wide, and max(1, …)
    // keeps zero columns from dividing by zero.
    const int lineHeight = metrics.lineSpacing() + layout.pixelSize / 4;
    const int columnWidth
        = (layout.width - 2 * layout.margin - (layout.columns - 1) * layout.columnGap) / std::max(1, layout.columns);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));

    int column = 0;
    int x0 = layout.margin;
    // Here y is a baseline, not a line's top as in composePage.
    int y = layout.margin + metrics.ascent();
    // Moves down a line, or to the top of the next column when the line's descent would cross the
    // bottom margin; false once past the last column, and callers then return the page drawn so
    // far.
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
            // A word wraps only if it is not first on its line, so a word wider than the column is
            // still drawn, overrunning it.
            if (x > x0 && x + advance > x0 + columnWidth) {
                if (!nextLine())
                    return page;
                x = x0;
            }
            painter.drawText(x, y, word);
            // words keeps every drawn word in drawing order, the reference recognition is compared
            // with.
            page.words << word;
            x += advance + space;
        }
        // Two steps leave a blank line between paragraphs; either can run out of columns.
        if (!nextLine() || !nextLine())
            return page;
    }
    return page;
}

namespace {

// One element of a composed page; consecutive table rows form one table.
struct Element
{
    // Columns opens a section of count columns, NextColumn moves to the next, EndColumns closes
    // it; the other kinds are drawn.
    enum class Kind { Heading, Paragraph, Item, Table, Columns, NextColumn, EndColumns };
    Kind kind = Kind::Paragraph;
    QString text;
    QString marker; // list items
    QList<QStringList> rows; // tables
    int count = 1; // columns
};

std::vector<Element> parseElements(const QStringList& lines)
{
    std::vector<Element> elements;
    auto add = [&](Element::Kind kind, QString text = {}) {
        elements.push_back({ kind, text.trimmed(), {}, {}, 1 });
        return &elements.back();
    };
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? line : line.left(colon);
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (key == QLatin1String("heading")) {
            add(Element::Kind::Heading, value);
        } else if (key == QLatin1String("paragraph")) {
            add(Element::Kind::Paragraph, value);
        } else if (key == QLatin1String("item")) {
            // The marker is the value up to its first space, the item's text the rest.
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            Element* item = add(Element::Kind::Item, value.mid(space + 1));
            item->marker = value.left(space);
        } else if (key == QLatin1String("table")) {
            // Consecutive table lines add rows to one table; a table line after any other element
            // starts a new one.
            if (elements.empty() || elements.back().kind != Element::Kind::Table)
                add(Element::Kind::Table);
            QStringList cells;
            for (const QString& cell : value.split(QLatin1Char('|')))
                cells << cell.trimmed();
            elements.back().rows << cells;
        } else if (line.startsWith(QLatin1String("columns "))) {
            // A count that does not parse reads as 0 and is raised to 1.
            add(Element::Kind::Columns)->count = std::max(1, line.mid(8).toInt());
        } else if (line == QLatin1String("next column")) {
            add(Element::Kind::NextColumn);
        } else if (line == QLatin1String("end columns")) {
            add(Element::Kind::EndColumns);
        }
    }
    return elements;
}

} // namespace

RenderedPage composePage(const QString& description)
{
    QStringList lines;
    for (const QString& line : description.split(QLatin1Char('\n'))) {
        // Blank and # lines are dropped first, so comments may precede the setup line.
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')))
            lines << line;
    }
    const QStringList setup
        = lines.isEmpty() ? QStringList() : lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The setup line is page <width> <pixel size> <dark or other> [serif|mono]; fewer than four
    // words or a non-positive width or size gives an empty page with a null image.
    if (setup.size() < 4 || setup[0] != QLatin1String("page") || setup[1].toInt() <= 0 || setup[2].toInt() <= 0)
        return {};
    const int width = setup[1].toInt();
    const int pixelSize = setup[2].toInt();
    const bool dark = setup[3] == QLatin1String("dark");
    const QString face = setup.size() > 4 ? setup[4] : QStringLiteral("sans");
    const std::vector<Element> elements = parseElements(lines.mid(1));

    QFont font(face == QLatin1String("serif") ? QStringLiteral("DejaVu Serif")
            : face == QLatin1String("mono")   ? QStringLiteral("DejaVu Sans Mono")
                                              : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    QFont headingFont = font;
    headingFont.setPixelSize(pixelSize * 3 / 2);
    headingFont.setBold(true);
    const QFontMetrics metrics(font);
    const QFontMetrics headingMetrics(headingFont);
    // Every spacing follows the pixel size: at 16 px the margin is 32, column and cell gaps 48,
    // the gap between items 5.
    const int lineHeight = metrics.lineSpacing() + pixelSize / 4;
    const int paragraphGap = lineHeight * 3 / 4;
    const int itemGap = pixelSize / 3;
    const int margin = 2 * pixelSize;
    const int columnGap = 3 * pixelSize;
    const int cellGap = 3 * pixelSize;
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));

    // Drawn on a page tall enough for anything, then cut below the content.
    RenderedPage page;
    QImage image(width, 4000, QImage::Format_RGBA8888_Premultiplied);
    image.fill(dark ? QColor(0x20, 0x21, 0x24) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setPen(dark ? QColor(0xe8, 0xea, 0xed) : QColor(Qt::black));
    painter.setRenderHint(QPainter::TextAntialiasing);

    int columns = 1;
    int column = 0;
    int sectionTop = margin;
    int sectionBottom = margin;
    int columnWidth = width - 2 * margin;
    int x0 = margin;
    int y = margin; // top of the next line
    // The last element drawn in this column, if any.
    bool drawnInColumn = false;
    // The kind drawn last, so an item following an item gets the smaller gap.
    Element::Kind previous = Element::Kind::Paragraph;

    // Words wrapped to [left, left + room), one line each from y down.
    auto drawWrapped = [&](const QString& text, int left, int room) {
        int x = left;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int advance = metrics.horizontalAdvance(word);
            if (x > left && x + advance > left + room) {
                y += lineHeight;
                x = left;
            }
            painter.drawText(x, y + metrics.ascent(), word);
            page.words << word;
            x += advance + space;
        }
        y += lineHeight;
    };
    auto gapBefore = [&](Element::Kind kind) {
        // No gap above the first element of the page or of a column; otherwise an item after an
        // item gets itemGap and anything else paragraphGap.
        if (drawnInColumn)
            y += kind == Element::Kind::Item && previous == Element::Kind::Item ? itemGap : paragraphGap;
    };

    for (const Element& element : elements) {
        switch (element.kind) {
        case Element::Kind::Heading:
            gapBefore(element.kind);
            painter.setFont(headingFont);
            painter.drawText(x0, y + headingMetrics.ascent(), element.text);
            page.words << element.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            painter.setFont(font);
            y += headingMetrics.lineSpacing();
            break;
        case Element::Kind::Paragraph:
            gapBefore(element.kind);
            painter.setFont(font);
            drawWrapped(element.text, x0, columnWidth);
            break;
        case Element::Kind::Item: {
            gapBefore(element.kind);
            painter.setFont(font);
            // Item text hangs 2 × pixel size in from the column, wrapped lines too, and the marker
            // is right-aligned to end one space before it.
            const int textLeft = x0 + 2 * pixelSize;
            const int markerWidth = metrics.horizontalAdvance(element.marker);
            painter.drawText(textLeft - space - markerWidth, y + metrics.ascent(), element.marker);
            page.words << element.marker;
            drawWrapped(element.text, textLeft, columnWidth - (textLeft - x0));
            break;
        }
        case Element::Kind::Table: {
            gapBefore(element.kind);
            painter.setFont(font);
            // Each table column is as wide as its widest cell in any row; rows may differ in cell
            // count, so the widths grow to the longest row.
            std::vector<int> cellWidths;
            for (const QStringList& row : element.rows) {
                cellWidths.resize(std::max(cellWidths.size(), std::size_t(row.size())), 0);
                for (qsizetype c = 0; c < row.size(); ++c)
                    cellWidths[std::size_t(c)]
                        = std::max(cellWidths[std::size_t(c)], metrics.horizontalAdvance(row[c]));
            }
            for (const QStringList& row : element.rows) {
                int x = x0;
                for (qsizetype c = 0; c < row.size(); ++c) {
                    painter.drawText(x, y + metrics.ascent(), row[c]);
                    page.words << row[c].split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    x += cellWidths[std::size_t(c)] + cellGap;
                }
                y += lineHeight;
            }
            break;
        }
        case Element::Kind::Columns:
            gapBefore(element.kind);
            columns = element.count;
            column = 0;
            sectionTop = sectionBottom = y;
            columnWidth = (width - 2 * margin - (columns - 1) * columnGap) / columns;
            x0 = margin;
            drawnInColumn = false;
            // continue leaves previous and drawnInColumn alone, so the first column's first
            // element gets no gap.
            continue;
        case Element::Kind::NextColumn:
            // sectionBottom keeps the lowest column bottom so far; a NextColumn past the last
            // column stays in it.
            sectionBottom = std::max(sectionBottom, y);
            column = std::min(column + 1, columns - 1);
            x0 = margin + column * (columnWidth + columnGap);
            y = sectionTop;
            drawnInColumn = false;
            continue;
        case Element::Kind::EndColumns:
            y = std::max(sectionBottom, y);
            for (int gap = 1; gap < columns; ++gap) {
                // Column gap − 1 ends at margin + (gap − 1)(columnWidth + columnGap) +
                // columnWidth; at 800 wide and 16 px two columns are 344 wide and the gutter runs
                // from 376 to 424, down to the tallest column's bottom.
                const int left = margin + gap * columnWidth + (gap - 1) * columnGap;
                page.gutters << QRect(left, sectionTop, columnGap, y - sectionTop);
            }
            columns = 1;
            column = 0;
            columnWidth = width - 2 * margin;
            x0 = margin;
            // break, unlike continue above, counts the section as drawn, so the next element gets
            // paragraphGap.
            break;
        }
        previous = element.kind;
        drawnInColumn = true;
    }
    painter.end();
    // One margin is kept below the last line, and no more than the 4000 rows drawn on.
    page.image = image.copy(0, 0, width, std::min(image.height(), y + margin));
    return page;
}

QStringList readParagraphs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList paragraphs;
    // Paragraphs are parted by a line holding only white space; simplified joins a paragraph's
    // lines with single spaces.
    for (const QString& block : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts)) {
        const QString joined = block.simplified();
        if (!joined.isEmpty())
            paragraphs << joined;
    }
    return paragraphs;
}

double wordAccuracy(const QStringList& expected, const QStringList& recognized)
{
    // No expected words count as fully recognised, which also avoids dividing by zero.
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
    // Only width × 4 bytes of each scan line are copied, so the output is packed rows, top to
    // bottom, whatever the line stride.
    for (int y = 0; y < rgba.height(); ++y)
        out.bytes.insert(out.bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    return out;
}

} // namespace sayloft::test
