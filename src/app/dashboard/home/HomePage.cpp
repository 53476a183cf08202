/*
 * The Home page as a vertically scrolling area: a column capped at kMaxWidth holding the header
 * (greeting and reading-key hint), the dismissible tip, the hero card, then the history list
 * beside the side panels. The constructor builds the widgets, connects store, settings, key-name
 * and coordinator signals to refresh methods, and ends by calling each refresh once so the page
 * starts filled. Each refresh re-reads its data from the coordinator and pushes it into the
 * widgets; the time always comes from the coordinator's currentDate port, in reference seconds,
 * read anew each time. On resize, fitColumns stacks the side panels under the history when the
 * viewport is too narrow.
 */
#include "dashboard/home/HomePage.h"

#include "Calendar.h"
#include "NumberConversion.h"
#include "ReferenceDate.h"
#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/home/ChartRange.h"
#include "dashboard/home/HistoryList.h"
#include "dashboard/home/HomeHero.h"
#include "dashboard/home/HomeLabels.h"
#include "dashboard/home/HomeText.h"
#include "dashboard/home/ListeningChart.h"
#include "dashboard/home/SidePanels.h"
#include "settings/ReadingSettings.h"
#include "ui/CardWidgets.h"
#include "ui/KeyNames.h"
#include "ui/Keycap.h"
#include "ui/ThemedLabel.h"
#include "ui/ThemedScrollBar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace sayloft {

namespace {

constexpr int kInsetSide = 36;
constexpr int kInsetTop = 44;
constexpr int kInsetBottom = 36;
constexpr int kPartSpacing = 26;
constexpr int kColumnsSpacing = 28;
constexpr int kPanelSpacing = 16;

// The tip's rounded coral-wash background.
class TipRow final : public QWidget
{
public:
    explicit TipRow(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, Theme::color(ThemeColor::CoralWash, this));
    }
};

} // namespace

HomePage::HomePage(const DashboardContext& context, QWidget* parent)
    : QScrollArea(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("homePage"));
    setFrameShape(QFrame::NoFrame);
    // Resizable, so the page widget follows the viewport's width; the width cap and fitColumns
    // depend on this, and horizontal scrolling is turned off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, this));
    // The page widget does not fill its background, so the viewport paints the window colour
    // behind it.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    // One default locale and the system time zone, handed to both the hero and the history list so
    // their dates and numbers agree.
    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    AppCoordinator& coordinator = m_context.coordinator;
    ReadingSettings& settings = m_context.settings;

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);

    // At most 1180 wide with its insets, at the leading edge: a wider window leaves the rest empty.
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("homeColumnWidget"));
    m_column->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(kInsetSide, kInsetTop, kInsetSide, kInsetBottom);
    column->setSpacing(kPartSpacing);
    pageRow->addWidget(m_column, 1);
    pageRow->addStretch(0);

    column->addWidget(buildHeader());
    column->addWidget(buildTipRow());

    m_hero = new HomeHero(locale, zone, m_context.formats, m_column);
    column->addWidget(m_hero);

    auto* columns = new QHBoxLayout;
    // Kept so fitColumns can switch between side by side and stacked later.
    m_columns = columns;
    columns->setSpacing(kColumnsSpacing);
    m_history = new HistoryList(
        m_context.icons, m_context.formats, locale, zone, [this] { return now(); }, m_column);
    columns->addWidget(m_history, 1, Qt::AlignTop);
    auto* side = new QWidget(m_column);
    side->setObjectName(QStringLiteral("homeSideWidget"));
    side->setFixedWidth(kSideWidth);
    auto* panels = new QVBoxLayout(side);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(kPanelSpacing);
    m_switches = new QuickSwitches(coordinator, settings, side);
    m_topApps = new TopAppsPanel(m_context.icons, locale, side);
    panels->addWidget(m_switches);
    // Not stored: UpNext is owned by the side widget through its parent and refreshes itself from
    // what it is given.
    panels->addWidget(new UpNext(coordinator, settings, coordinator.queue(), m_context.nav, m_context.icons, side));
    panels->addWidget(m_topApps);
    panels->addStretch(1);
    columns->addWidget(side, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addLayout(columns);
    column->addStretch(1);

    setWidget(page);

    // The greeting, today's words, the streak and the day titles follow the date: they are worked
    // out again at every change the page hears of, never by a timer of its own.
    StatsStore& stats = coordinator.stats();
    connect(&stats, &StatsStore::statsChanged, this, [this] {
        refreshGreeting();
        refreshHero();
    });
    connect(&stats, &StatsStore::recentChanged, this, [this] {
        refreshGreeting();
        refreshHistory();
    });
    // Both key settings share one handler; the history is rebuilt too, because its empty state
    // names the reading key.
    for (auto signal : { &ReadingSettings::holdKeyChanged, &ReadingSettings::readHotkeyChanged }) {
        connect(&settings, signal, this, [this] {
            refreshGreeting();
            showReadingKey();
            refreshHistory();
        });
    }
    connect(&coordinator.keyNames(), &KeyNames::changed, this, [this] {
        showReadingKey();
        refreshHistory();
    });
    connect(&coordinator, &AppCoordinator::appTipChanged, this, [this] {
        refreshGreeting();
        refreshTip();
    });
    // Only the quick switches react to elevenKeyChanged; nothing else on the page is refreshed.
    connect(&coordinator, &AppCoordinator::elevenKeyChanged, m_switches, &QuickSwitches::refresh);
    connect(m_hero->chart(), &ListeningChart::rangeChosen, this, [this](int days) {
        // The chosen range is written to the defaults first, so refreshHero reads it back through
        // ChartRange::read and redraws the chart at that range.
        ChartRange::write(m_context.coordinator.ports().defaults, days);
        refreshGreeting();
        refreshHero();
    });

    // Initial fill; fitColumns is not called here and first runs on the first resize event.
    refreshGreeting();
    refreshTip();
    refreshHero();
    showReadingKey();
    refreshHistory();
}

QWidget* HomePage::buildHeader()
{
    auto* header = new QWidget(m_column);
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    m_greeting = themedLabel(QString(), TextStyles::font(28, QFont::Bold, -0.4), ThemeColor::TextPrimary, header);
    m_greeting->setObjectName(QStringLiteral("homeGreetingLabel"));
    lines->addWidget(m_greeting);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    const QFont callout = TextStyles::font(TextStyle::Callout);
    m_homeHint = themedLabel(QString(), callout, ThemeColor::TextSecondary, header);
    m_homeHint->setObjectName(QStringLiteral("homeHintLabel"));
    hint->addWidget(m_homeHint);
    m_keycap = new Keycap(QString(), false, header);
    m_keycap->setObjectName(QStringLiteral("homeKeycap"));
    hint->addWidget(m_keycap);
    m_homeTail = themedLabel(QString(), callout, ThemeColor::TextSecondary, header);
    hint->addWidget(m_homeTail);
    hint->addStretch(1);
    lines->addLayout(hint);
    return header;
}

QWidget* HomePage::buildTipRow()
{
    m_tipRow = new TipRow(m_column);
    m_tipRow->setObjectName(QStringLiteral("homeTipWidget"));
    auto* row = new QHBoxLayout(m_tipRow);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    const QFont callout = TextStyles::font(TextStyle::Callout);
    const int glyph = QFontMetrics(callout).height();
    row->addWidget(
        new GlyphView("lightbulb.fill", glyph, ThemeColor::CoralText, QSize(glyph, glyph), m_tipRow), 0, Qt::AlignTop);
    m_tipText = themedLabel(QString(), callout, ThemeColor::TextPrimary, m_tipRow);
    m_tipText->setObjectName(QStringLiteral("homeTipLabel"));
    m_tipText->setWordWrap(true);
    row->addWidget(m_tipText, 1, Qt::AlignTop);
    row->addSpacing(8);
    auto* dismiss = new LinkButton(QStringLiteral("Dismiss"), m_tipRow);
    dismiss->setFont(callout);
    dismiss->setObjectName(QStringLiteral("homeTipDismissButton"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] { m_context.coordinator.dismissAppTip(); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    return m_tipRow;
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitColumns();
}

void HomePage::fitColumns()
{
    // At the smallest windows the history and the 272-wide panels do not fit side by side: the
    // panels then follow the history, so nothing is cut off at the right edge.
    const int sideBySide = 2 * kInsetSide + m_history->minimumSizeHint().width() + kColumnsSpacing + kSideWidth;
    // Example: with a history minimum of 400 and kSideWidth 272, sideBySide = 72 + 400 + 28 + 272
    // = 772, so a viewport narrower than 772 stacks the panels.
    const auto direction = viewport()->width() < sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The direction is only set when it changes, so ordinary resizes do not relayout the columns
    // again.
    if (m_columns->direction() != direction) {
        m_columns->setDirection(direction);
    }
}

double HomePage::now() const
{
    return m_context.coordinator.ports().currentDate();
}

SessionKind HomePage::session() const
{
    return m_context.coordinator.ports().session;
}

void HomePage::refreshGreeting()
{
    // Reference seconds become Unix milliseconds, rounded, and saturatingInt keeps them within the
    // integer range before they become a local time in the system zone; only the hour picks the
    // greeting.
    const double unixMillis = std::round(ReferenceDate::toUnix(now()) * 1000.0);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(saturatingInt(unixMillis), QTimeZone::systemTimeZone());
    m_greeting->setText(HomeText::greeting(local.time().hour()));
}

void HomePage::refreshTip()
{
    const std::optional<QString>& tip = m_context.coordinator.appTip();
    // With no tip, the label is emptied and the whole tip row hidden.
    m_tipText->setText(tip.value_or(QString()));
    m_tipRow->setVisible(tip.has_value());
}

void HomePage::refreshHero()
{
    const StatsStore& stats = m_context.coordinator.stats();
    const Calendar& calendar = m_context.coordinator.ports().calendar;
    const double today = now();
    const ListeningStats& totals = stats.stats();
    HeroFigures figures;
    figures.totalWords = totals.totalWords;
    // Streak and today's words are counted against now() and the calendar port, so they roll over
    // at the calendar's day boundary on the next refresh.
    figures.streak = totals.currentStreak(today, calendar);
    figures.todayWords = totals.words(today, calendar);
    figures.wordsPerMinute = stats.averageWPM();
    m_hero->setFigures(figures);
    // The range is read from the defaults on every refresh, so a range chosen earlier is kept.
    const int range = ChartRange::read(m_context.coordinator.ports().defaults);
    m_hero->chart()->setDays(totals.recentDays(range, today, calendar), range);
}

void HomePage::showReadingKey()
{
    const ReadingKeyPresentation shown = m_context.coordinator.keyNames().presentation(m_context.settings);
    // Without a keycap between them the hint and its tail are one sentence: set apart by the
    // layout's spacing, they showed a gap wider than a space.
    const bool keyShown = !shown.key.isEmpty();
    // Example: with no key, a hint "Press" and tail "to read" become one label "Press to read",
    // with the tail label hidden.
    m_homeHint->setText(keyShown ? shown.homeHint : shown.homeHint + QLatin1Char(' ') + shown.homeTail);
    m_keycap->setText(shown.key);
    m_keycap->setVisible(keyShown);
    m_homeTail->setText(shown.homeTail);
    m_homeTail->setVisible(keyShown);
}

void HomePage::refreshHistory()
{
    const std::vector<ListenEntry>& recent = m_context.coordinator.stats().recent();
    const ReadingKeyPresentation shown = m_context.coordinator.keyNames().presentation(m_context.settings);
    // setListens takes the vector by value, so the list keeps its own copy of the recent listens.
    m_history->setListens(recent, shown.emptyHistoryHint, shown.key);
    // The top-apps panel gets the same recent listens and the current time.
    m_topApps->setEntries(recent, now());
}

} // namespace sayloft
