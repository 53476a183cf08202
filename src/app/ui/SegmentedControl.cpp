/*
 * Builds a row of checkable segment buttons inside a rounded track and keeps at most one of them
 * checked. A click on a segment goes to setCurrentIndex(), which unchecks the others, and then
 * emits activated() with that segment's index. The control itself paints only the track behind the
 * segments. Segments measure themselves in the demi-bold weight they use when chosen. The
 * constructor gives each segment the widest segment's width as its minimum, so all segments are
 * equal.
 */
#include "ui/SegmentedControl.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace sayloft {
namespace {

// The track's fixed height. Segments get the height minus the inset on each side: 24 - 2 × 2 = 20
// px.
constexpr int kHeight = 24;
constexpr int kInset = 2;
constexpr int kPadding = 12;
constexpr qreal kTrackRadius = 7.0;
constexpr qreal kSegmentRadius = 5.0;

// One segment: its label centred, on a raised card when chosen.
class Segment final : public QAbstractButton
{
public:
    Segment(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The label is literal: no "&" mnemonic, and announced with its "&" kept.
        setText(label);
        setShortcut({});
        setAccessibleName(label);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Measured in the chosen weight, so the label needs no more room when its segment becomes
        // chosen.
        const QFont chosen = TextStyles::withWeight(font(), QFont::DemiBold);
        return { QFontMetrics(chosen).horizontalAdvance(text()) + 2 * kPadding, kHeight - 2 * kInset };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            QColor shadow(0, 0, 0);
            shadow.setAlphaF(0.10f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            // A shadow card, offset half a pixel down, sits under the raised card.
            painter.drawRoundedRect(box.translated(0, 0.5), kSegmentRadius, kSegmentRadius);
            painter.setBrush(Theme::color(ThemeColor::Surface, this));
            painter.drawRoundedRect(box, kSegmentRadius, kSegmentRadius);
        }
        if (hasFocus()) {
            painter.setPen(QPen(Theme::color(ThemeColor::CoralText, this), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, kSegmentRadius, kSegmentRadius);
        }
        const QFont shown = isChecked() ? TextStyles::withWeight(font(), QFont::DemiBold) : font();
        painter.setFont(shown);
        painter.setPen(Theme::color(isChecked() ? ThemeColor::TextPrimary : ThemeColor::TextSecondary, this));
        // A label that is too wide is cut with an ellipsis, leaving 4 px free on each side.
        const QString label = QFontMetrics(shown).elidedText(text(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label);
    }
};

} // namespace

SegmentedControl::SegmentedControl(QStringList labels, QWidget* parent)
    : QWidget(parent)
{
    setFont(TextStyles::font(TextStyle::Callout));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kInset);
    int widest = 0;
    for (const QString& label : labels) {
        auto* segment = new Segment(label, this);
        const int index = static_cast<int>(m_segments.size());
        // Object names follow the index: segment0Button, segment1Button and so on.
        segment->setObjectName(QStringLiteral("segment%1Button").arg(index));
        // The choice is set before the signal is emitted, so a slot connected to activated()
        // already sees currentIndex() equal to index.
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            setCurrentIndex(index);
            emit activated(index);
        });
        layout->addWidget(segment);
        widest = std::max(widest, segment->sizeHint().width());
        m_segments.push_back(segment);
    }
    // Equal widths: each asks for the widest label's room.
    for (QAbstractButton* segment : m_segments)
        segment->setMinimumWidth(widest);
    setFixedHeight(kHeight);
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An out-of-range index, such as 5 with three segments, clears the choice instead of keeping
    // the previous one.
    m_current = index >= 0 && index < count() ? index : -1;
    // The segments are not in an exclusive group, so this loop is what keeps at most one checked.
    // A click on the chosen segment toggles it off first, and the click handler's call here checks
    // it again.
    for (int i = 0; i < count(); ++i)
        m_segments[static_cast<std::size_t>(i)]->setChecked(i == m_current);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only the track is painted here; each segment paints its own card on top.
    painter.setBrush(Theme::color(ThemeColor::Rule, this));
    painter.drawRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
}

} // namespace sayloft
