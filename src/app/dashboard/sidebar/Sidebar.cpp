/*
 * Builds the dashboard's left column and keeps its setup warning in step with the accessibility
 * permission. The constructor stacks the header, the now-reading card, the navigation, a stretch,
 * the quick voice, the divider, the today strip and the warning slot, each wrapped by padded().
 * refreshWarning shows or hides the slot from the permission's last known flag. It runs on the
 * permission's own signal, on the coordinator, stats, queue and navigation change signals, after
 * each poll tick, and from paintEvent when the shown state and the flag disagree. The poll timer
 * runs only between showEvent and hideEvent.
 */
#include "dashboard/sidebar/Sidebar.h"

#include "ax/AccessibilityPermission.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/sidebar/NowReadingCard.h"
#include "dashboard/sidebar/QuickVoice.h"
#include "dashboard/sidebar/SidebarNavigation.h"
#include "dashboard/sidebar/SidebarPaint.h"
#include "dashboard/sidebar/TodayStrip.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// Used both as the pixmap size requested and as the label's fixed size, so the icon is drawn at 22
// by 22 without further scaling.
constexpr int kHeaderIcon = 22;
// The least gap kept between the navigation and the foot once the stretch below it has shrunk to
// nothing.
constexpr int kMinSpacer = 16;
// Added outside the warning slot, so this gap under the foot stays whether or not the warning
// shows.
constexpr int kFootGap = 18;
// How often the shown sidebar asks again whether accessibility is on.
constexpr int kTrustPollMs = 1000;

// `content` inside a plain holder with these margins.
QWidget* padded(QWidget* content, int left, int top, int right, int bottom, QWidget* parent)
{
    // The holder takes ownership through setParent, so callers may create the content with no
    // parent, as the card, navigation, divider and warning are.
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    content->setParent(holder);
    layout->addWidget(content);
    return holder;
}

// The 1-high hairline between the quick voice and the strip.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        // Only the height is fixed; the width follows the holder less its 20-pixel side margins.
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), whiteAt(0.08)); }
};

// "Finish setup: Accessibility is off" on a raised rounded row; the whole row is the button.
class SetupWarning final : public QAbstractButton
{
public:
    static constexpr int kPadding = 10;
    static constexpr int kDot = 7;

    explicit SetupWarning(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("setupWarningButton"));
        setText(QStringLiteral("Finish setup: Accessibility is off"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Caption), QFont::Medium));
        // One line of text plus padding above and below; for example, a 16-pixel line gives a
        // 36-pixel row.
        setFixedHeight(fontMetrics().height() + 2 * kPadding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath row;
        row.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(row, Theme::color(ThemeColor::InkRaised, this));
        const QColor ink = Theme::color(ThemeColor::OnInk, this);
        const int centreY = height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::Coral, this));
        painter.drawEllipse(QRectF(kPadding, centreY - kDot / 2.0, kDot, kDot));
        const int chevron = 10;
        // Cached by name, size, colour and pixel ratio, so repaints reuse the pixmap; a null
        // pixmap is simply not drawn.
        const QPixmap& glyph = m_glyphs.get("chevron.right", chevron, ink, devicePixelRatioF());
        const int chevronLeft = width() - kPadding - chevron;
        if (!glyph.isNull()) {
            painter.drawPixmap(QPointF(chevronLeft, centreY - chevron / 2.0), glyph);
        }
        const int textLeft = kPadding + kDot + 8;
        painter.setPen(ink);
        painter.setFont(font());
        // The text runs from 8 pixels after the dot to 8 pixels before the chevron. At width 200,
        // chevronLeft is 200 - 10 - 10 = 180 and textLeft is 10 + 7 + 8 = 25, giving 147. The
        // clamp keeps a very narrow row from getting a negative width.
        const int textWidth = std::max(0, chevronLeft - 8 - textLeft);
        painter.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text(), Qt::ElideRight, textWidth));
    }

private:
    GlyphCache m_glyphs;
};

} // namespace

Sidebar::Sidebar(const DashboardContext& context, QWidget* parent)
    : QWidget(parent)
    , m_permission(context.coordinator.ports().accessibilityPermission)
    , m_openSetup(context.openSetup)
{
    setObjectName(QStringLiteral("sidebar"));
    AppCoordinator& coordinator = context.coordinator;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 48, 18, 0);
    headerRow->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIconLabel"));
    icon->setPixmap(Symbols::appIcon().pixmap(kHeaderIcon, kHeaderIcon));
    icon->setFixedSize(kHeaderIcon, kHeaderIcon);
    icon->setScaledContents(true);
    auto* name = new QLabel(QStringLiteral("Sayloft"), header);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setFont(TextStyles::font(14, QFont::Bold));
    headerRow->addWidget(icon);
    headerRow->addWidget(name);
    headerRow->addStretch(1);
    column->addWidget(header);

    m_card = new NowReadingCard(coordinator, context.settings, context.icons, context.desktop);
    column->addWidget(padded(m_card, 12, 14, 12, 18, this));

    m_navigation = new SidebarNavigation(context.nav, coordinator.queue());
    column->addWidget(padded(m_navigation, 10, 0, 10, 0, this));

    // The fixed spacing followed by the stretch lets free height push the foot down, while a short
    // window still keeps 16 pixels above it.
    column->addSpacing(kMinSpacer);
    column->addStretch(1);

    column->addWidget(padded(new QuickVoice(coordinator, context.settings), 20, 0, 20, 0, this));
    column->addWidget(padded(new Divider(nullptr), 20, 16, 20, 16, this));

    const CoordinatorPorts& ports = coordinator.ports();
    column->addWidget(
        padded(new TodayStrip(coordinator.stats(), ports.calendar, ports.currentDate), 20, 0, 20, 0, this));

    // Visibility is switched on the slot rather than on the button, so the slot's 14-pixel top
    // margin disappears with it.
    m_warning = new SetupWarning(nullptr);
    m_warningSlot = padded(m_warning, 12, 14, 12, 0, this);
    column->addWidget(m_warningSlot);
    column->addSpacing(kFootGap);
    connect(m_warning, &QAbstractButton::clicked, this, [this] {
        // The setup callback may be empty, so it is checked before each call.
        if (m_openSetup) {
            m_openSetup();
        }
    });

    // The flag is read again when the permission announces a change and whenever what the sidebar
    // shows changes.
    connect(&m_permission, &AccessibilityPermission::enabledChanged, this, &Sidebar::refreshWarning);
    connect(&coordinator, &AppCoordinator::stateChanged, this, &Sidebar::refreshWarning);
    connect(&coordinator.stats(), &StatsStore::statsChanged, this, &Sidebar::refreshWarning);
    connect(&coordinator.queue(), &QueueStore::itemsChanged, this, &Sidebar::refreshWarning);
    connect(&context.nav, &DashboardNav::pageChanged, this, &Sidebar::refreshWarning);
    // The interval is only set here; showEvent starts the timer, so a sidebar that is never shown
    // never polls.
    m_trustPoll.setInterval(kTrustPollMs);
    connect(&m_trustPoll, &QTimer::timeout, this, &Sidebar::pollTrust);
    // Run before the first paint so the name label already carries the OnInk text colour.
    applyColors();
    refreshWarning();
}

void Sidebar::pollTrust()
{
    // Asks for a fresh answer, which arrives later. refreshWarning then shows the flag still
    // known, and enabledChanged triggers it again if the answer differs.
    m_permission.refresh();
    refreshWarning();
}

void Sidebar::refreshWarning()
{
    // The slot is visible exactly when the last known flag is off.
    m_warningSlot->setVisible(!m_permission.lastKnownEnabled());
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::color(ThemeColor::Ink, this));
    // The flag may have changed since the last look; the layout is not changed while painting.
    if (m_warningSlot->isVisibleTo(this) == m_permission.lastKnownEnabled()) {
        QMetaObject::invokeMethod(this, &Sidebar::refreshWarning, Qt::QueuedConnection);
    }
}

void Sidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Polling at once on show makes a flag changed while hidden appear without waiting a full
    // second.
    pollTrust();
    m_trustPoll.start();
}

void Sidebar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopped while hidden, so no repeated questions are sent for a column nobody sees.
    m_trustPoll.stop();
}

void Sidebar::changeEvent(QEvent* event)
{
    // An appearance change replaces the palette, which would drop the name label's text colour, so
    // it is set again. The painted parts read Theme::color at each paint.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void Sidebar::applyColors()
{
    // The label is found by the object name set in the constructor; setTextColor uses the widget
    // it is given, so the two names must stay the same.
    setTextColor(findChild<QLabel*>(QStringLiteral("nameLabel")), ThemeColor::OnInk);
}

} // namespace sayloft
