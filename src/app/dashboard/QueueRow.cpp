/*
 * Builds one queue row: an icon column, a text column with a three-line clamped preview and the
 * meta line, a fixed square slot, and the Remove button. The slot holds either a
 * PlayFromHereButton or PlayingBars, and updateTrailing swaps them whenever setPlaying changes the
 * state. paintEvent fills the row with the pale accent only while it plays. Presses call the
 * copied Actions callbacks, each only if it is set. The listened look is read from the item once,
 * at construction.
 */
#include "dashboard/QueueRow.h"

#include "dashboard/ClampedText.h"
#include "ui/AppIcon.h"
#include "ui/PlayingBars.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kPlayGlyphSize = 12;
constexpr int kCornerRadius = 8;

// "Play from here": a white play glyph in a filled accent circle, no chrome of its own.
class PlayFromHereButton final : public QAbstractButton
{
public:
    // The button matches the trailing slot's kButtonSize square. It has no style frame, because
    // paintEvent draws all of it.
    explicit PlayFromHereButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("playFromHereButton"));
        setFixedSize(QueueRow::kButtonSize, QueueRow::kButtonSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Play from here"));
        setAccessibleName(QStringLiteral("Play from here"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::CoralText, this));
        painter.drawEllipse(rect());
        // The glyph is centred and shifted one pixel right. With 32 and 12, it sits at x 11 and y
        // 10.
        const QRect glyph(
            (width() - kPlayGlyphSize) / 2 + 1, (height() - kPlayGlyphSize) / 2, kPlayGlyphSize, kPlayGlyphSize);
        // The glyph is white on the accent circle in every theme.
        painter.drawPixmap(glyph, Symbols::pixmap("play.fill", kPlayGlyphSize, Qt::white, {}, devicePixelRatioF()));
    }
};

} // namespace

QueueRow::QueueRow(const QueueItem& item, const QString& meta, bool playing, AppIconCache& icons,
    const DesktopSettings& desktop, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_playing(playing)
    , m_desktop(desktop)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("queueRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 14, 12, 14);
    row->setSpacing(14);

    // An item without a bundle id gives AppIcon an empty string, along with the application's
    // name.
    auto* icon = new AppIcon(icons, QString::fromStdU16String(item.bundleID.value_or(std::u16string())),
        QString::fromStdU16String(item.appName), kIconSize, this);
    icon->setObjectName(QStringLiteral("appIcon"));
    auto* iconColumn = new QVBoxLayout;
    // The icon is pushed 2 pixels down, and the stretch below holds it at the top of a tall row.
    iconColumn->setContentsMargins(0, 2, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    row->addLayout(iconColumn);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* preview = new ClampedText(QString::fromStdU16String(item.preview()), TextStyle::Body, 3, this);
    preview->setObjectName(QStringLiteral("previewText"));
    // A listened item shows its preview in the secondary colour and gets a checkmark before the
    // meta line.
    preview->setColor(item.listened ? ThemeColor::TextSecondary : ThemeColor::TextPrimary);
    column->addWidget(preview);
    auto* metaRow = new QHBoxLayout;
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(6);
    if (item.listened) {
        metaRow->addWidget(new ThemedGlyph("checkmark", 10, ThemeColor::TextSecondary, this), 0, Qt::AlignVCenter);
    }
    m_meta = new ThemedLabel(meta, TextStyle::Caption, ThemeColor::TextSecondary, this);
    m_meta->setObjectName(QStringLiteral("metaLabel"));
    metaRow->addWidget(m_meta, 1);
    column->addLayout(metaRow);
    column->addStretch();
    row->addLayout(column, 1);

    row->addSpacing(12); // the least room between the text and the buttons

    // The fixed-size slot keeps the text column's width the same when the button and the bars
    // swap.
    m_trailing = new QWidget(this);
    m_trailing->setFixedSize(kButtonSize, kButtonSize);
    row->addWidget(m_trailing, 0, Qt::AlignTop);
    QToolButton* remove = makeGlyphButton("trash", 16, kButtonSize, ThemeColor::TextSecondary, QStringLiteral("Remove"),
        QStringLiteral("Remove from queue"), this);
    remove->setObjectName(QStringLiteral("removeToolButton"));
    // A row built with empty Actions ignores presses instead of calling an empty std::function.
    connect(remove, &QToolButton::clicked, this, [this] {
        if (m_actions.remove) {
            m_actions.remove();
        }
    });
    row->addWidget(remove, 0, Qt::AlignTop);
    // Builds the first trailing child. Both pointers are still null at this point, so the delete
    // on the other one does nothing.
    updateTrailing();
}

void QueueRow::setPlaying(bool playing)
{
    // Returning early here stops an unchanged state from destroying and rebuilding the trailing
    // widget.
    if (playing == m_playing) {
        return;
    }
    m_playing = playing;
    updateTrailing();
    update();
}

void QueueRow::setMeta(const QString& meta)
{
    m_meta->setText(meta);
}

void QueueRow::updateTrailing()
{
    if (m_playing) {
        // Only one of the two widgets exists at a time. The other pointer is null, and deleting
        // null does nothing.
        delete m_play;
        m_play = nullptr;
        m_bars = new PlayingBars(ThemeColor::Coral, m_desktop, m_trailing);
        m_bars->setFont(TextStyles::font(TextStyle::Title3));
        m_bars->setFixedSize(kButtonSize, kButtonSize);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_bars->show();
    } else {
        delete m_bars;
        m_bars = nullptr;
        m_play = new PlayFromHereButton(m_trailing);
        // Each new button needs its own connection, because the old one was deleted along with its
        // button.
        connect(m_play, &QAbstractButton::clicked, this, [this] {
            if (m_actions.play) {
                m_actions.play();
            }
        });
        m_play->show();
    }
}

void QueueRow::paintEvent(QPaintEvent*)
{
    // When the row is not playing it paints nothing, so the column's background shows through.
    if (!m_playing) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(ThemeColor::CoralWash, this));
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}

} // namespace sayloft
