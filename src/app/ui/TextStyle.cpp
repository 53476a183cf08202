/*
 * Builds fonts from one fixed family by pixel size and weight. font(TextStyle) maps each style
 * onto the generic font() overload.
 */
#include "ui/TextStyle.h"

namespace sayloft::TextStyles {

QString family()
{
    return QStringLiteral("DejaVu Sans");
}

QFont font(qreal pixelSize, QFont::Weight weight, qreal tracking)
{
    QFont result(family());
    // A fractional size is rounded; qRound turns 12.5 into 13.
    result.setPixelSize(qRound(pixelSize));
    result.setWeight(weight);
    result.setStyleStrategy(QFont::PreferAntialias);
    // Zero tracking leaves the font's default letter spacing untouched.
    if (tracking != 0.0) {
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return result;
}

QFont font(TextStyle style)
{
    switch (style) {
    case TextStyle::Title:
        return font(22);
    case TextStyle::Title2:
        return font(17);
    case TextStyle::Title3:
        return font(15);
    case TextStyle::Headline:
        return font(13, QFont::Bold);
    case TextStyle::Body:
        return font(13);
    case TextStyle::Callout:
        return font(12);
    case TextStyle::Subheadline:
        return font(11);
    case TextStyle::Caption:
        return font(10);
    case TextStyle::Caption2:
        return font(10);
    case TextStyle::MenuNote:
        return font(11);
    }
    // Reached only for a value outside the enum, and falls back to Body's size.
    return font(13);
}

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace sayloft::TextStyles
