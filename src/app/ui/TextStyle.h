#pragma once

#include <QFont>
#include <QString>

namespace sayloft {

// The program's text styles, in pixel sizes (one point of the original design is one pixel at
// scale 1). Every text uses one family, pinned so that screenshots match on every machine; the
// "rounded" design of titles is the same family.
enum class TextStyle {
    Title, // 22
    Title2, // 17
    Title3, // 15
    Headline, // 13 bold
    Body, // 13
    Callout, // 12
    Subheadline, // 11
    Caption, // 10
    Caption2, // 10
    MenuNote, // 11
};

namespace TextStyles {

// "DejaVu Sans".
QString family();

// The style's font: the pinned family at the style's pixel size and weight.
QFont font(TextStyle style);

// A font of the pinned family at `pixelSize` with `weight` and a tracking of `tracking` pixels
// (negative tightens), for the few texts that have their own size (page titles, big figures).
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal tracking = 0.0);

// `font` with another weight.
QFont withWeight(QFont font, QFont::Weight weight);

} // namespace TextStyles
} // namespace sayloft
