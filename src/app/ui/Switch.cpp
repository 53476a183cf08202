/*
 * Draws a checkable button as a label on the left and a track with a round knob at the right edge.
 * The track is anchored to the widget's right side, so any extra width goes to the label area,
 * which elides its text when short of room. setText() keeps the accessible name in step with the
 * label unless a caller set a different name.
 */
#include "ui/Switch.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace sayloft {
namespace {

constexpr int kTrackWidth = 32;
constexpr int kTrackHeight = 18;
constexpr int kKnobInset = 2;
constexpr int kTextGap = 12;
constexpr qreal kDisabledOpacity = 0.45;

} // namespace

Switch::Switch(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(text);
    setFont(TextStyles::font(TextStyle::Body));
    setFocusPolicy(Qt::StrongFocus);
    // Without text the switch keeps the size of its track; with text it may widen.
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + kTextGap;
    // Example: a 100 px label gives 100 + 12 + 32 + 2 = 146 px. The extra width and height leave
    // room for the focus ring, which is drawn one pixel outside the track.
    return { textWidth + kTrackWidth + 2, std::max(kTrackHeight + 4, metrics.height()) };
}

QSize Switch::minimumSizeHint() const
{
    // The minimum is the bare track, so the label can be squeezed down to nothing.
    return { kTrackWidth + 2, sizeHint().height() };
}

void Switch::setText(const QString& text)
{
    const QString previous = QAbstractButton::text();
    QAbstractButton::setText(text);
    setShortcut({});
    // Comparing with the previous text lets a name the caller set by hand survive a text change.
    if (accessibleName().isEmpty() || accessibleName() == previous)
        setAccessibleName(text);
}

bool Switch::hitButton(const QPoint& pos) const
{
    // The whole rectangle counts as the button, not only the track, so clicking the label also
    // toggles.
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);

    // The track sits one pixel in from the right edge and is centred vertically.
    const QRectF track(width() - kTrackWidth - 1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    if (!text().isEmpty()) {
        const QRectF textBox(0, 0, std::max(0.0, track.left() - kTextGap), height());
        painter.setPen(Theme::color(ThemeColor::TextPrimary, this));
        painter.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(textBox.width()));
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

    const qreal radius = kTrackHeight / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(isChecked() ? ThemeColor::Coral : ThemeColor::Rule, this));
    painter.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(ThemeColor::CoralText, this), 1.5));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }

    const qreal knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 14 px across, inset 2 px, and sits at the right end when on and the left end
    // when off.
    const qreal knobLeft = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QRectF(knobLeft, track.top() + kKnobInset + 0.5, knob, knob));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(knobLeft, track.top() + kKnobInset, knob, knob));
}

} // namespace sayloft
