#pragma once

#include "capture/RgbaImage.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace sayloft::test {

// A page of known text drawn with an ordinary sans-serif screen font, black on white, for
// recognition tests and benchmarks: the image and the words drawn on it, in reading order.
struct RenderedPage
{
    QImage image; // Format_RGBA8888_Premultiplied
    QStringList words;
    QList<QRect> gutters; // composed pages: the blank between two columns, from the columns' top to their bottom
};

struct PageLayout
{
    static PageLayout sized(int width, int height, int pixelSize, int margin, int columns = 1)
    {
        PageLayout layout;
        layout.width = width;
        layout.height = height;
        layout.pixelSize = pixelSize;
        layout.margin = margin;
        layout.columns = columns;
        return layout;
    }

    int width = 1920;
    int height = 1080;
    int pixelSize = 14; // font size in pixels
    int columns = 1;
    int margin = 40;
    int columnGap = 60;
};

// Lays the paragraphs out left to right, top to bottom in `columns` columns, stopping at the
// bottom of the page. Words that no longer fit are not drawn and not listed.
RenderedPage renderPage(const QStringList& paragraphs, const PageLayout& layout);

// Draws a page described line by line, as a document viewer would show it; the page is as high as
// its content. The first line sets the page up, the others add content from the top down:
//   page <width> <font pixel size> light|dark [sans|serif|mono]
//   heading: <text>            bold, at 1.5 times the font size, across the current column
//   paragraph: <text>          wrapped to the current column
//   item: <marker> <text>      a list item: the marker ("1.", "•"), then the text with a hanging indent
//   table: <cell> | <cell>     one row of a table whose columns are as wide as their widest cell
//   columns <count>            the content that follows flows into that many columns ...
//   next column                ... moves on to the next one ...
//   end columns                ... and continues across the page under the longest column.
// Blank lines and lines starting with "#" are skipped. An empty image for a description without a
// valid first line.
RenderedPage composePage(const QString& description);

// The paragraphs of a fixture text file: blocks separated by blank lines, inner line breaks joined.
QStringList readParagraphs(const QString& path);

// Share of `expected` words found in order in `recognized` (longest common subsequence over words).
double wordAccuracy(const QStringList& expected, const QStringList& recognized);

// The pixels of a Qt image as premultiplied RGBA rows.
RgbaImage toRgbaImage(const QImage& image);

} // namespace sayloft::test
