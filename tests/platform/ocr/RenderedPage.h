#pragma once

#include "capture/RgbaImage.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace sayloft::test {

// A page of known text drawn with an ordinary sans-serif screen font, black on white, for
// recognition tests and benchmarks: the image and the words drawn on it, in reading order.
struct RenderedPage
{
    QImage image; // Format_RGBA8888_Premultiplied
    QStringList words;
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

// The paragraphs of a fixture text file: blocks separated by blank lines, inner line breaks joined.
QStringList readParagraphs(const QString& path);

// Share of `expected` words found in order in `recognized` (longest common subsequence over words).
double wordAccuracy(const QStringList& expected, const QStringList& recognized);

// The pixels of a Qt image as premultiplied RGBA rows.
RgbaImage toRgbaImage(const QImage& image);

} // namespace sayloft::test
