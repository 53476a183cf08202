/*
 * Stacks three pages (idle, failed and active) in one QStackedLayout inside a padded frame;
 * refresh() picks the page from the coordinator's session state, fills it in, and lets the card
 * take that page's height. Coordinator, settings and key-name signals all lead to refresh(), and
 * so does showing the card. While a reading is active and the card is visible, m_tick calls
 * updateProgress(), which recomputes the bar from the session's counters. The four transport
 * buttons take their look from transportButtons() and pass the spec's action to runTransport()
 * when clicked.
 */
#include "dashboard/sidebar/NowReadingCard.h"

#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/TransportButtons.h"
#include "dashboard/sidebar/SidebarPaint.h"
#include "settings/ReadingSettings.h"
#include "ui/AppIcon.h"
#include "ui/CardWidgets.h"
#include "ui/KeyNames.h"
#include "ui/Keycap.h"
#include "ui/PlayingBars.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sayloft {

namespace {

constexpr int kPadding = 14;
constexpr int kSpacing = 10;
constexpr qreal kRadius = 12;
constexpr int kIconSize = 18;
constexpr int kButtonSize = 30;
// kDot is the dot's diameter; kDotDrop is the empty band above it inside the Dot widget.
constexpr int kDot = 7;
constexpr int kDotDrop = 5;
constexpr qreal kTitleSize = 15;
constexpr qreal kSourceTitleSize = 13;

// Makes a label owned by parent, with the given font and an object name by which it can be looked
// up.
QLabel* label(QWidget* parent, const char* objectName, const QFont& font)
{
    auto* result = new QLabel(parent);
    result->setObjectName(QString::fromLatin1(objectName));
    result->setFont(font);
    return result;
}

// The coral dot of the failure line, 5 below the top of its line.
class Dot final : public QWidget
{
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        // Made kDotDrop taller than the dot, 7 wide by 12 high with the dot in the lower 7, so
        // that top-aligned beside the error it sits 5 below the row's top.
        setFixedSize(kDot, kDot + kDotDrop);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::Coral, this));
        painter.drawEllipse(QRectF(0, kDotDrop, kDot, kDot));
    }
};

} // namespace

// The 4-high progress capsule: a faint track and a coral fill at least 4 wide.
class NowReadingCard::ProgressView final : public QWidget
{
public:
    explicit ProgressView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressWidget"));
        // Height 4 makes the paint radius 2, so both ends of the track and the fill are
        // half-circles.
        setFixedHeight(4);
        setAccessibleName(QStringLiteral("Progress"));
        // Runs setFraction so the accessible description reads "0 percent" before the first
        // update.
        setFraction(0);
    }

    void setFraction(double fraction)
    {
        // Kept uncapped; fillWidth() and percent() each cap it at 1, as progressFraction may
        // return more.
        m_fraction = fraction;
        setAccessibleDescription(QString::number(percent(fraction)) + QStringLiteral(" percent"));
        update();
    }
    // The coral part's width for the current width.
    qreal fillWidth() const { return std::max(width() * std::min(m_fraction, 1.0), 4.0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(track, whiteAt(0.12));
        QPainterPath fill;
        // fillWidth() in numbers: width 200 at 0.5 gives 100, at 1.2 gives 200, and at 0 still 4,
        // so a small coral capsule shows even before any progress.
        fill.addRoundedRect(QRectF(0, 0, fillWidth(), height()), radius, radius);
        painter.fillPath(fill, Theme::color(ThemeColor::Coral, this));
    }

private:
    double m_fraction = 0;
};

// A round 30 × 30 transport button: the larger coral one (pause or resume) or a faint one.
class NowReadingCard::TransportButtonView final : public QAbstractButton
{
public:
    explicit TransportButtonView(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kButtonSize, kButtonSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setSpec(const TransportButton& spec)
    {
        // Equal specs return here, so a refresh does not reset the tooltip or repaint a button
        // whose spec is unchanged.
        if (m_spec == spec) {
            return;
        }
        m_spec = spec;
        setToolTip(spec.label);
        setAccessibleName(spec.label);
        update();
    }
    const TransportButton& spec() const { return m_spec; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Prominent buttons get a coral circle with an Ink glyph; the others a faint white circle
        // with an OnInk glyph.
        painter.setBrush(m_spec.prominent ? Theme::color(ThemeColor::Coral, this) : whiteAt(0.08));
        painter.drawEllipse(QRectF(rect()));
        // Centred glyph: 13 in a 30-wide button starts at 8.5 on each axis, 11 at 9.5.
        const int size = m_spec.prominent ? 13 : 11;
        const QColor color = Theme::color(m_spec.prominent ? ThemeColor::Ink : ThemeColor::OnInk, this);
        const QPixmap& glyph = m_glyphs.get(m_spec.symbol, size, color, devicePixelRatioF());
        if (!glyph.isNull()) {
            painter.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0), glyph);
        }
    }

private:
    TransportButton m_spec;
    GlyphCache m_glyphs;
};

double NowReadingCard::progressFraction(
    const SessionState& state, std::optional<std::int64_t> currentIndex, std::int64_t countSoFar)
{
    // Trace: speaking utterance 2 with 5 made gives (2 + 1) / 5 = 0.6; preparing with no index and
    // none made gives 0 / 1 = 0; speaking index 5 with 5 made gives 1.2, which the bar caps.
    double index = static_cast<double>(currentIndex.value_or(0));
    if (state.kind() != SessionState::Kind::Preparing) {
        index += 1;
    }
    return index / static_cast<double>(std::max<std::int64_t>(countSoFar, 1));
}

int NowReadingCard::percent(double fraction)
{
    // Negated so zero, negative and NaN fractions all read 0.
    if (!(fraction > 0)) {
        return 0;
    }
    // Truncates: 0.999 gives 99, and anything from 1 up gives 100.
    return static_cast<int>(std::min(fraction, 1.0) * 100);
}

NowReadingCard::NowReadingCard(AppCoordinator& coordinator, ReadingSettings& settings, AppIconCache& icons,
    const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_icons(icons)
    , m_desktop(desktop)
{
    setObjectName(QStringLiteral("nowReadingCard"));
    // The timer is only set up here; refresh() starts it once a reading is active and the card
    // visible.
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &NowReadingCard::updateProgress);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* holder = new QWidget(this);
    frame->addWidget(holder);
    // One page shows at a time; refresh() chooses it with setCurrentWidget, so the order of adding
    // does not pick the page.
    m_stack = new QStackedLayout(holder);
    m_idle = makeIdle();
    m_failed = makeFailed();
    m_active = makeActive();
    m_stack->addWidget(m_idle);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_active);

    // Hold-key, hotkey and key-name changes matter for the idle hint, which refresh() redraws
    // through showReadingKey().
    connect(&m_coordinator, &AppCoordinator::stateChanged, this, &NowReadingCard::refresh);
    connect(&m_coordinator, &AppCoordinator::queuePlayingIDChanged, this, &NowReadingCard::refresh);
    connect(&m_settings, &ReadingSettings::holdKeyChanged, this, &NowReadingCard::refresh);
    connect(&m_settings, &ReadingSettings::readHotkeyChanged, this, &NowReadingCard::refresh);
    connect(&m_coordinator.keyNames(), &KeyNames::changed, this, &NowReadingCard::refresh);
    // applyColors() needs the labels made above, and refresh() then fills the right page; both
    // must follow the make calls.
    applyColors();
    refresh();
}

QWidget* NowReadingCard::makeIdle()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("idleContentWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    m_idleTitle = label(page, "idleTitleLabel", TextStyles::font(kTitleSize, QFont::DemiBold));
    column->addWidget(m_idleTitle);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    m_idleHint = label(page, "idleHintLabel", TextStyles::font(TextStyle::Callout));
    hint->addWidget(m_idleHint, 0);
    m_keycap = new Keycap(QString(), true, page);
    m_keycap->setObjectName(QStringLiteral("readingKeycap"));
    hint->addWidget(m_keycap);
    // Called once both the hint and the keycap exist, so the idle page starts with the current
    // key.
    showReadingKey();
    hint->addStretch(1);
    column->addLayout(hint);
    return page;
}

void NowReadingCard::showReadingKey()
{
    const ReadingKeyPresentation shown = m_coordinator.keyNames().presentation(m_settings);
    m_idleHint->setText(shown.idleHint);
    // The narrow card wraps the hint: without a key it is a whole sentence, and a chord's keycap
    // (Shift+Super+R) leaves too little room beside it for even a few words on one line.
    m_idleHint->setWordWrap(true);
    m_keycap->setText(shown.key);
    // With no key the keycap is hidden and the hint stands alone in the row.
    m_keycap->setVisible(!shown.key.isEmpty());
}

QWidget* NowReadingCard::makeFailed()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("failedContentWidget"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Top-aligned with the error, so a message wrapped over several lines keeps the dot by its
    // first line.
    row->addWidget(new Dot(page), 0, Qt::AlignTop);
    m_error = label(page, "errorLabel", TextStyles::font(TextStyle::Callout));
    m_error->setWordWrap(true);
    // Plain text, so markup characters in the status text show as typed rather than being
    // rendered.
    m_error->setTextFormat(Qt::PlainText);
    row->addWidget(m_error, 1, Qt::AlignTop);
    return page;
}

QWidget* NowReadingCard::makeActive()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("activeContentWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    auto* source = new QHBoxLayout;
    source->setSpacing(8);
    m_iconSlot = new QWidget(page);
    // Fixed 18 × 18 slot: refreshActive() swaps icons inside it without moving the title.
    m_iconSlot->setFixedSize(kIconSize, kIconSize);
    auto* iconLayout = new QVBoxLayout(m_iconSlot);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    source->addWidget(m_iconSlot);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Cut off at its end when the width runs out: a plain label would widen the sidebar.
    m_title = new ElidedLabel(page);
    m_title->setObjectName(QStringLiteral("sourceTitleLabel"));
    m_title->setFont(TextStyles::font(kSourceTitleSize, QFont::DemiBold));
    m_subtitle = label(page, "sourceSubtitleLabel", TextStyles::font(TextStyle::Caption));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    source->addLayout(texts, 1);
    m_bars = new PlayingBars(ThemeColor::Coral, m_desktop, page);
    m_bars->setObjectName(QStringLiteral("playingBars"));
    m_bars->setFont(TextStyles::font(TextStyle::Caption));
    source->addWidget(m_bars);
    column->addLayout(source);

    m_progress = new ProgressView(page);
    column->addWidget(m_progress);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(4);
    const char* names[] = { "previousButton", "pauseButton", "nextButton", "stopButton" };
    // Buttons follow the index order of transportButtons()' specs, which refreshActive() copies by
    // index; the stretch before the last pushes the stop button to the right edge.
    for (int i = 0; i < 4; ++i) {
        m_transport[i] = new TransportButtonView(page);
        m_transport[i]->setObjectName(QString::fromLatin1(names[i]));
        if (i == 3) {
            transport->addStretch(1);
        }
        transport->addWidget(m_transport[i]);
        TransportButtonView* button = m_transport[i];
        // The spec is read at click time, so the action follows whatever refreshActive() last set.
        connect(button, &QAbstractButton::clicked, this,
            [this, button] { runTransport(m_coordinator, button->spec().action); });
    }
    column->addLayout(transport);
    return page;
}

void NowReadingCard::refresh()
{
    const SessionState& state = m_coordinator.state();
    if (state.isActive()) {
        m_content = Content::Active;
        refreshActive(state);
        // Started only when stopped, since start() on a running QTimer restarts it and repeated
        // refreshes would keep postponing the tick; a hidden card waits for showEvent().
        if (!m_tick.isActive() && isVisible()) {
            m_tick.start();
        }
    } else {
        m_tick.stop();
        if (state.kind() == SessionState::Kind::Failed) {
            m_content = Content::Failed;
            m_error->setText(QString::fromStdString(state.statusText()));
        } else {
            m_content = Content::Idle;
            // Only the Idle kind says "Ready"; other inactive kinds that are not Failed, such as
            // stopped or completed, show the state's own status text.
            m_idleTitle->setText(state.kind() == SessionState::Kind::Idle ? QStringLiteral("Ready")
                                                                          : QString::fromStdString(state.statusText()));
            showReadingKey();
        }
    }
    QWidget* shown = m_content == Content::Active ? m_active : m_content == Content::Failed ? m_failed : m_idle;
    // The card takes the height of what it shows, not of its tallest content.
    for (QWidget* page : { m_idle, m_failed, m_active }) {
        // Ignored lets the stack disregard a hidden page's size hint.
        page->setSizePolicy(QSizePolicy::Preferred, page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_stack->setCurrentWidget(shown);
    // Tells the parent layout the size hint changed with the page.
    updateGeometry();
}

void NowReadingCard::refreshActive(const SessionState& state)
{
    const auto& entry = m_coordinator.currentEntry();
    const QString app = entry ? entry->app : QString();
    const QString bundle = entry && entry->bundleID ? QString::fromStdString(*entry->bundleID) : QString();
    // The newline keeps pairs like "ab" + "c" and "a" + "bc" apart; a changed key deletes the old
    // icon and adds a fresh one to the slot.
    const QString iconKey = bundle + QLatin1Char('\n') + app;
    if (!m_icon || iconKey != m_iconKey) {
        delete m_icon;
        m_icon = new AppIcon(m_icons, bundle, app, kIconSize, m_iconSlot);
        m_iconSlot->layout()->addWidget(m_icon);
        m_iconKey = iconKey;
    }
    // A queue reading names the queue; otherwise the app, which is empty without a current entry.
    const QString title
        = m_coordinator.queuePlayingID() ? QStringLiteral("Reading your queue") : QStringLiteral("Reading ") + app;
    m_title->setFullText(title);
    QString subtitle;
    switch (state.kind()) {
    case SessionState::Kind::Paused:
        subtitle = QStringLiteral("Paused");
        break;
    case SessionState::Kind::Preparing:
        subtitle = QStringLiteral("Finding the text…");
        break;
    default:
        // Speaking and any other active kind say whether the text came from a highlight or the
        // mouse.
        subtitle = entry && entry->selection ? QStringLiteral("Your highlight") : QStringLiteral("From the mouse");
        break;
    }
    m_subtitle->setText(subtitle);
    // The moving bars show only while speaking, not while paused or preparing.
    m_bars->setVisible(state.kind() == SessionState::Kind::Speaking);
    const auto buttons = transportButtons(state);
    // Copies each spec to the button at the same index; setSpec skips unchanged ones.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        m_transport[i]->setSpec(buttons[i]);
    }
    // Recomputed now so the bar does not wait up to kTickMs for the next tick.
    updateProgress();
}

void NowReadingCard::updateProgress()
{
    const ReadingSession& session = m_coordinator.session();
    m_progress->setFraction(
        progressFraction(m_coordinator.state(), session.currentChunkIndex(), session.chunkCountSoFar()));
}

void NowReadingCard::applyColors()
{
    setTextColor(m_idleTitle, ThemeColor::OnInk);
    setTextColor(findChild<QLabel*>(QStringLiteral("idleHintLabel")), ThemeColor::OnInkSecondary);
    setTextColor(m_error, ThemeColor::OnInk);
    setTextColor(m_title, ThemeColor::OnInk);
    setTextColor(m_subtitle, ThemeColor::OnInkSecondary);
}

void NowReadingCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh(); // the counters moved while it was hidden; the timer starts again when active
}

void NowReadingCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden, the card needs no ticks; the refresh() in showEvent() starts the timer again if a
    // reading is still active.
    m_tick.stop();
}

void NowReadingCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset half a pixel so the 1-wide border falls on pixel centres and is not cut at the
    // widget's edges.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(card, Theme::color(ThemeColor::InkRaised, this));
    painter.setPen(QPen(whiteAt(0.06), 1));
    painter.drawPath(card);
}

} // namespace sayloft
