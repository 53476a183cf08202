#pragma once

#include "capture/RgbaImage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// The "scanned" pages the self test recognises instead of another program's window. Each page is
// drawn at twice its size in points (premultiplied RGBA, opaque white, black text), so that a
// recognised box divided by two is in page points with the origin at the top-left corner. Text
// uses the pinned font at a pixel size, so the pages come out the same on every machine. Main
// thread (fonts). Every painter returns nothing when the image cannot be made (a size that is not
// positive and finite, or too big to allocate).
namespace SelfTestPages {

// The light blue of a selection behind text.
inline constexpr QColor kHighlight { 195, 217, 251 };

// The pinned stand-in for the system font (DejaVu Sans) at `pixelSize` points.
QFont systemFont(int pixelSize);
// "Arial" when this system has exactly that family, else the pinned font; 18 points.
QFont highlightFont();

// Paragraph i wraps inside the 560 × 50 box whose top-left corner is (60, 40 + 90 i); sidebar
// entry j is one line ending 60 + 30 j from the top at x 760. 16 points.
std::optional<QImage> render(
    const std::vector<std::u16string>& paragraphs, const std::vector<std::u16string>& sidebar, QSizeF size);
// Paragraph i wraps inside the 780 × 50 box whose top-left corner is (50, 30 + 88 i). 17 points.
std::optional<QImage> renderColumn(const std::vector<std::u16string>& paragraphs, QSizeF size);
// Three fixed sentences, the second on the highlight, in highlightFont().
std::optional<QImage> renderHighlighted(QSizeF size);

// The pixels of a page as the recognisers take them.
RgbaImage toRgbaImage(const QImage& image);

} // namespace SelfTestPages
} // namespace sayloft
