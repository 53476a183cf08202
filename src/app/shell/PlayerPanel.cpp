/*
 * The floating player panel: a frameless, non-activating window that shows the state glyph, up to
 * two lines of text, and transport and stop buttons. refresh() recomputes the PanelContent from
 * the coordinator and settings on each reported change, then applies it to the labels and buttons.
 * showNearTopRight() places the panel with panelPosition and shows it, and paintEvent draws the
 * rounded background. Button clicks go straight to the coordinator's session or to
 * coordinator.stop().
 */
#include "shell/PlayerPanel.h"

#include "coordinator/AppCoordinator.h"
#include "desktop/X11WindowHints.h"
#include "settings/ReadingSettings.h"
#include "ui/Symbols.h"
#include "ui/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace sayloft {

namespace {

constexpr int kSymbolSize = 22;
constexpr int kButtonSymbolSize = 16;
constexpr double kCornerRadius = 12.0;

QColor secondaryColor(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// Text that wraps to at most two lines of the label's width and ends in "…" past them; the panel
// never grows.
QString twoLines(const QString& text, const QFont& font, int width)
{
    // Example: when the text is wider than the width, the first pass keeps the longest prefix that
    // fits, cut back to its last space, and the second pass elides whatever remains into a second
    // line ending in "…".
    const QFontMetrics metrics(font);
    QString rest = text;
    QString shown;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        // The first line takes the whole rest when it fits; the second line takes the rest elided,
        // so at most two lines ever come out.
        if (line == 1 || metrics.horizontalAdvance(rest) <= width) {
            const QString piece = line == 1 ? metrics.elidedText(rest, Qt::ElideRight, width) : rest;
            shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + piece;
            break;
        }
        // Break at the last space that fits, else anywhere.
        qsizetype cut = rest.size();
        // cut stops at 1, so at least one character is kept even when a single character is too
        // wide.
        while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            --cut;
        }
        const qsizetype space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
        // A space at index 0 is ignored, which would otherwise leave an empty line; with no space,
        // the text breaks mid-word at cut.
        if (space > 0) {
            cut = space;
        }
        shown += rest.left(cut);
        // trimmed() drops the space at the break, so the second line does not start with one.
        rest = rest.mid(cut).trimmed();
        if (rest.isEmpty()) {
            break;
        }
    }
    return shown;
}

} // namespace

// Tool keeps the panel out of the taskbar; the focus flag and WA_ShowWithoutActivating keep the
// keyboard in the application being read.
PlayerPanel::PlayerPanel(AppCoordinator& coordinator, ReadingSettings& settings)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_coordinator(coordinator)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("playerPanel"));
    setWindowTitle(QStringLiteral("Sayloft Player"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kPanelSize);
    // Only a compositor blends the rounded corners; without one the panel is drawn opaque.
    m_translucent = X11WindowHints::hasCompositor();
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("symbolLabel"));
    m_symbol->setFixedSize(kSymbolSize, kSymbolSize);
    m_firstLine = new QLabel(this);
    m_firstLine->setObjectName(QStringLiteral("statusLabel"));
    m_firstLine->setTextFormat(Qt::PlainText);
    QFont callout = m_firstLine->font();
    callout.setWeight(QFont::Medium);
    m_firstLine->setFont(callout);
    m_secondLine = new QLabel(this);
    m_secondLine->setObjectName(QStringLiteral("detailLabel"));
    m_secondLine->setTextFormat(Qt::PlainText);
    QFont caption = m_secondLine->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    m_secondLine->setFont(caption);
    QPalette secondary = m_secondLine->palette();
    // The caption's colour comes from the panel's palette, so it matches the glyph's normal ink.
    secondary.setColor(QPalette::WindowText, secondaryColor(palette()));
    m_secondLine->setPalette(secondary);

    m_previous = makeButton(QStringLiteral("previousToolButton"));
    m_pause = makeButton(QStringLiteral("pauseToolButton"));
    m_next = makeButton(QStringLiteral("nextToolButton"));
    m_stop = makeButton(QStringLiteral("stopToolButton"));
    // Previous and next skip by one sentence in either direction.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_coordinator.session().skip(-1); });
    connect(m_pause, &QToolButton::clicked, this, [this] { m_coordinator.session().togglePause(); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_coordinator.session().skip(1); });
    connect(m_stop, &QToolButton::clicked, this, [this] { m_coordinator.stop(); });
    m_previous->setIcon(Symbols::icon("backward.end.fill", palette().color(QPalette::WindowText)));
    m_next->setIcon(Symbols::icon("forward.end.fill", palette().color(QPalette::WindowText)));
    m_stop->setIcon(Symbols::icon("stop.fill", palette().color(QPalette::WindowText)));
    // The pause button gets its tooltip and accessible name in refresh(), because they change with
    // the state.
    for (auto [button, label] : { std::pair { m_previous, "Previous sentence" }, std::pair { m_next, "Next sentence" },
             std::pair { m_stop, "Stop" } }) {
        button->setToolTip(QString::fromUtf8(label));
        button->setAccessibleName(QString::fromUtf8(label));
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(m_firstLine);
    texts->addWidget(m_secondLine);
    texts->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(m_previous);
    row->addWidget(m_pause);
    row->addWidget(m_next);
    row->addWidget(m_stop);

    // All three coordinator signals, plus the diagnostics setting, lead to the same full refresh.
    for (auto signal :
        { &AppCoordinator::stateChanged, &AppCoordinator::hintChanged, &AppCoordinator::detailChanged }) {
        connect(&m_coordinator, signal, this, &PlayerPanel::refresh);
    }
    connect(&m_settings, &ReadingSettings::diagnosticsEnabledChanged, this, &PlayerPanel::refresh);
    // The first refresh fills the panel before it is first shown.
    refresh();
}

QToolButton* PlayerPanel::makeButton(const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(kButtonSymbolSize, kButtonSymbolSize));
    return button;
}

void PlayerPanel::refresh()
{
    // The hint and detail are read here at each refresh, not cached, so the panel always shows the
    // coordinator's current values.
    m_content = panelContentFor(
        m_coordinator.state(), m_coordinator.hint(), m_coordinator.detail(), m_settings.diagnosticsEnabled());
    const QColor ink = m_content.isWarning ? QColor::fromRgb(kWarningColor) : secondaryColor(palette());
    m_symbol->setPixmap(Symbols::pixmap(m_content.symbol, kSymbolSize, ink, std::nullopt, devicePixelRatioF()));
    // The space left for text takes 30 pixels per visible button off the rest: 340 − 28 − 22 − 10
    // − 90 − 30 = 160 with all four buttons, 280 with none.
    const int textWidth = kPanelSize.width() - 2 * 14 - kSymbolSize - 10 - (m_content.showsTransport ? 3 * 30 : 0)
        - (m_content.showsStop ? 30 : 0);
    m_firstLine->setText(twoLines(m_content.firstLine, m_firstLine->font(), textWidth));
    // The second line is hidden unless diagnostics put a detail there, so the first line is
    // centred alone.
    m_secondLine->setVisible(m_content.secondLine.has_value());
    m_secondLine->setText(
        m_content.secondLine ? twoLines(*m_content.secondLine, m_secondLine->font(), textWidth) : QString());
    m_previous->setVisible(m_content.showsTransport);
    m_pause->setVisible(m_content.showsTransport);
    m_next->setVisible(m_content.showsTransport);
    m_pause->setIcon(Symbols::icon(m_content.pauseSymbol, palette().color(QPalette::WindowText)));
    m_pause->setToolTip(m_content.pauseLabel);
    m_pause->setAccessibleName(m_content.pauseLabel);
    m_stop->setVisible(m_content.showsStop);
}

void PlayerPanel::showNearTopRight()
{
    std::vector<ScreenArea> screens;
    std::optional<std::size_t> primary;
    const QList<QScreen*> all = QGuiApplication::screens();
    // The screens keep Qt's order; the primary's index is found by pointer comparison.
    for (qsizetype i = 0; i < all.size(); ++i) {
        screens.push_back({ all[i]->geometry(), all[i]->availableGeometry() });
        if (all[i] == QGuiApplication::primaryScreen()) {
            primary = static_cast<std::size_t>(i);
        }
    }
    const std::optional<QPoint> position = panelPosition(QCursor::pos(), screens, primary);
    if (!position) {
        return;
    }
    move(*position);
    // After panelPosition picks the corner, fitToScreen is applied with the Keep anchor.
    WindowPlacement::fitToScreen(*this, WindowPlacement::Anchor::Keep);
    if (!isVisible()) {
        // The floating hint is set only before the panel becomes visible; winId() creates the
        // native window so the hint can be set on it.
        X11WindowHints::setFloatingPanelState(static_cast<std::uint32_t>(winId()));
    }
    show();
    raise();
}

void PlayerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The quarter-pixel inset keeps the half-pixel outline inside the widget, so it is not clipped
    // at the edges.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    QColor fill = palette().color(QPalette::Window);
    if (m_translucent) {
        // The fill becomes slightly transparent only when a compositor can blend it.
        fill.setAlphaF(0.94);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.drawPath(shape);
}

void PlayerPanel::mousePressEvent(QMouseEvent* event)
{
    // Dragged by its background; the window manager moves it.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        // A left press anywhere not taken by a child asks the window manager to move the panel;
        // other buttons, or no native window, go to the default handling.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace sayloft
