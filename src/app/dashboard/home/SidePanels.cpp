/*
 * Fills the Home page's side column with three SidePanel cards: switches that mirror and write
 * reading settings, a preview of the unlistened queue, and the week's most-heard apps with share
 * bars. QuickSwitches builds its rows once and afterwards only re-syncs their states; UpNext and
 * TopAppsPanel clear and rebuild all their content on each refresh, so their widgets must hang
 * under contentParent() to be deleted with it. The switches and up-next panels follow store,
 * settings and coordinator signals, while the most-heard panel changes only when setEntries is
 * called.
 */
#include "dashboard/home/SidePanels.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardNav.h"
#include "dashboard/home/HomeLabels.h"
#include "dashboard/home/HomeText.h"
#include "dashboard/home/TopApps.h"
#include "settings/QueueStore.h"
#include "settings/ReadingSettings.h"
#include "ui/AppIcon.h"
#include "ui/CardWidgets.h"
#include "ui/Format.h"
#include "ui/KeyNames.h"
#include "ui/Keycap.h"
#include "ui/Switch.h"
#include "ui/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kIconSize = 16;
// What a panel's content gets of the 272-wide side column.
constexpr int kContentWidth = 272 - 2 * SidePanel::kPadding;
constexpr int kItemSpacing = 8;
constexpr int kBarHeight = 4;

QFont callout()
{
    return TextStyles::font(TextStyle::Callout);
}

// `text` laid out in `width`, at most two lines, the second cut with "…" when more would follow.
QString atMostTwoLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    // Lines are made at the given width until two exist or the text runs out; consumed ends at the
    // first character not placed.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const int start = line.textStart();
        const int length = line.textLength();
        lines << text.mid(start, length);
        consumed = start + length;
    }
    layout.endLayout();
    // When text is left over it is appended to the second line and the whole is elided, so the "…"
    // lands where the second line runs out of room.
    if (consumed < text.size() && !lines.isEmpty()) {
        lines.last() = QFontMetrics(font).elidedText(lines.last() + text.mid(consumed), Qt::ElideRight, width);
    }
    for (QString& line : lines) {
        // Trimming drops the spaces left at the line breaks.
        line = line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// The 4-high capsule under a most-heard row, filled to its share of the width.
class ShareBar final : public QWidget
{
public:
    ShareBar(std::int64_t total, std::int64_t scale, QWidget* parent)
        : QWidget(parent)
        , m_total(total)
        , m_scale(scale)
    {
        setFixedHeight(kBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The fill is recomputed from the current width on each paint, so the bar follows the panel's
    // resizes.
    double fill() const { return HomeText::topAppBarWidth(width(), m_total, m_scale); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor coral = Theme::color(ThemeColor::Coral, this);
        coral.setAlphaF(0.85f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(coral);
        // A corner radius of half the 4 px height turns the rectangle into a capsule.
        painter.drawRoundedRect(QRectF(0.0, 0.0, fill(), height()), height() / 2.0, height() / 2.0);
    }

private:
    std::int64_t m_total;
    std::int64_t m_scale;
};

} // namespace

QuickSwitches::QuickSwitches(AppCoordinator& coordinator, ReadingSettings& settings, QWidget* parent)
    : SidePanel(QStringLiteral("Quick switches"), parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("quickSwitchesWidget"));
    // Only the ElevenLabs row gets a note, returned through the out-pointer; the other rows pass
    // null.
    m_eleven = addRow(QStringLiteral("ElevenLabs voice"), &m_elevenNote);
    m_eleven->setObjectName(QStringLiteral("elevenSwitch"));
    m_elevenNote->setObjectName(QStringLiteral("elevenNoteLabel"));
    m_skipSymbols = addRow(QStringLiteral("Skip symbols and emoji"), nullptr);
    m_skipSymbols->setObjectName(QStringLiteral("skipSymbolsSwitch"));
    m_player = addRow(QStringLiteral("Floating player"), nullptr);
    m_player->setObjectName(QStringLiteral("playerSwitch"));

    connect(m_eleven, &Switch::toggled, this, [this](bool on) { m_settings.setElevenEnabled(on); });
    connect(m_skipSymbols, &Switch::toggled, this, [this](bool on) { m_settings.setSkipSymbols(on); });
    connect(m_player, &Switch::toggled, this, [this](bool on) { m_settings.setShowPlayer(on); });
    // The voice ID signal is included because it decides whether the ElevenLabs switch is enabled
    // at all, not only its state.
    for (auto signal : { &ReadingSettings::elevenEnabledChanged, &ReadingSettings::elevenVoiceIDChanged,
             &ReadingSettings::skipSymbolsChanged, &ReadingSettings::showPlayerChanged }) {
        connect(&m_settings, signal, this, &QuickSwitches::refresh);
    }
    // The first refresh sets the switches from the settings before the panel is shown.
    refresh();
}

Switch* QuickSwitches::addRow(const QString& title, QLabel** note)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Every widget of the row goes under contentParent(), so it lives and dies with the panel's
    // content holder.
    texts->addWidget(themedLabel(title, callout(), ThemeColor::TextPrimary, contentParent()));
    if (note) {
        *note = themedLabel(QStringLiteral("Set up on the Voices page"), TextStyles::font(TextStyle::Caption),
            ThemeColor::TextSecondary, contentParent());
        texts->addWidget(*note);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    // The switch carries no text of its own; the 8 px spacing before it sets it apart from the
    // titles.
    auto* toggle = new Switch(QString(), contentParent());
    // The title beside it names the switch for assistive technology.
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    addContent(row);
    return toggle;
}

void QuickSwitches::refresh()
{
    // ElevenLabs can be switched only with both a coordinator key and a chosen voice; otherwise
    // the switch is disabled and the note shown.
    const bool canUseEleven = m_coordinator.elevenKey().has_value() && m_settings.elevenVoiceID().has_value();
    m_eleven->setEnabled(canUseEleven);
    m_elevenNote->setVisible(!canUseEleven);
    // Signals are blocked while the states are set, so mirroring a setting does not emit toggled
    // and write it straight back; the blockers lift when the function returns.
    const QSignalBlocker elevenBlocker(m_eleven);
    const QSignalBlocker skipBlocker(m_skipSymbols);
    const QSignalBlocker playerBlocker(m_player);
    m_eleven->setChecked(m_settings.elevenEnabled());
    m_skipSymbols->setChecked(m_settings.skipSymbols());
    m_player->setChecked(m_settings.showPlayer());
}

UpNext::UpNext(AppCoordinator& coordinator, ReadingSettings& settings, QueueStore& queue, DashboardNav& nav,
    AppIconCache& icons, QWidget* parent)
    : SidePanel(QStringLiteral("Up next"), parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_queue(queue)
    , m_nav(nav)
    , m_icons(icons)
{
    setObjectName(QStringLiteral("upNextWidget"));
    connect(&m_queue, &QueueStore::itemsChanged, this, &UpNext::refresh);
    connect(&m_coordinator, &AppCoordinator::queuePlayingIDChanged, this, &UpNext::refresh);
    connect(&m_settings, &ReadingSettings::saveHotkeyChanged, this, &UpNext::refresh);
    // The desktop's shortcuts portal may give the save key, or take it away, at any time.
    connect(&m_coordinator.keyNames(), &KeyNames::changed, this, &UpNext::refresh);
    refresh();
}

void UpNext::refresh()
{
    // Each refresh throws away the old rows and builds the content again from the queue's current
    // unlistened items.
    clearContent();
    QWidget* parent = contentParent();
    const std::vector<QueueItem> waiting = m_queue.unlistened();
    // With nothing waiting and no save key, the panel shows only the key names' save hint; with a
    // key it explains how to save, the key drawn as a keycap.
    if (waiting.empty() && !m_coordinator.keyNames().hasSaveKey()) {
        auto* hint = themedLabel(m_coordinator.keyNames().presentation(m_settings).saveHint, callout(),
            ThemeColor::TextSecondary, parent);
        hint->setObjectName(QStringLiteral("upNextSaveHintLabel"));
        hint->setWordWrap(true);
        addContent(hint);
        return;
    }
    if (waiting.empty()) {
        auto* hint = themedLabel(
            QStringLiteral("Highlight text in any app, then press"), callout(), ThemeColor::TextSecondary, parent);
        hint->setWordWrap(true);
        addContent(hint);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* keycap = new Keycap(m_coordinator.keyNames().saveKeyText(m_settings), false, parent);
        keycap->setObjectName(QStringLiteral("upNextKeycap"));
        row->addWidget(keycap);
        row->addWidget(
            themedLabel(QStringLiteral("to save it here for later."), callout(), ThemeColor::TextSecondary, parent));
        row->addStretch(1);
        addContent(row);
        return;
    }

    // Previews wrap at 240 − 16 − 8 = 216 px, the content width less the icon and the gap beside
    // it.
    const int previewWidth = kContentWidth - kIconSize - kItemSpacing;
    // At most kShownItems previews are listed, in the order the queue gives them.
    for (std::size_t i = 0; i < std::min(waiting.size(), kShownItems); ++i) {
        const QueueItem& item = waiting[i];
        auto* row = new QHBoxLayout;
        row->setSpacing(kItemSpacing);
        auto* icon = new AppIcon(m_icons, QString::fromStdU16String(item.bundleID.value_or(std::u16string())),
            QString::fromStdU16String(item.appName), kIconSize, parent);
        // Moved down a point, so that it sits on the first line of the preview.
        auto* iconColumn = new QVBoxLayout;
        // The stretch beneath holds the icon against the top of the row instead of centring it on
        // a two-line preview.
        iconColumn->setContentsMargins(0, 1, 0, 0);
        iconColumn->addWidget(icon);
        iconColumn->addStretch(1);
        row->addLayout(iconColumn);
        auto* preview = themedLabel(atMostTwoLines(QString::fromStdU16String(item.preview()), callout(), previewWidth),
            callout(), ThemeColor::TextPrimary, parent);
        preview->setObjectName(QStringLiteral("upNextPreviewLabel"));
        row->addWidget(preview, 1, Qt::AlignTop);
        addContent(row);
    }

    auto* buttons = new QHBoxLayout;
    const bool playing = m_coordinator.queuePlayingID().has_value();
    // The title counts every unlistened item, not only those listed: six waiting read "Play all
    // 6", one reads "Play it", and while the queue plays it reads "Playing…" with the button
    // disabled.
    auto* play = new AccentButton("play.fill", HomeText::playTitle(waiting.size(), playing), parent);
    play->setObjectName(QStringLiteral("upNextPlayButton"));
    play->setEnabled(!playing);
    connect(play, &QAbstractButton::clicked, this, [this] { m_coordinator.playQueue(); });
    buttons->addWidget(play);
    buttons->addStretch(1);
    auto* open = new LinkButton(QStringLiteral("Open queue"), parent);
    open->setFont(callout());
    open->setObjectName(QStringLiteral("upNextOpenQueueButton"));
    // Open queue switches the dashboard's navigation to the Queue page.
    connect(open, &QAbstractButton::clicked, this, [this] { m_nav.setPage(DashboardNav::Page::Queue); });
    buttons->addWidget(open);
    addContent(buttons);
}

TopAppsPanel::TopAppsPanel(AppIconCache& icons, QLocale locale, QWidget* parent)
    : SidePanel(QStringLiteral("Most heard this week"), parent)
    , m_icons(icons)
    , m_locale(std::move(locale))
{
    setObjectName(QStringLiteral("topAppsWidget"));
}

void TopAppsPanel::setEntries(const std::vector<ListenEntry>& entries, double now)
{
    clearContent();
    const std::vector<TopApps::AppTotal> totals = TopApps::top(entries, now);
    // The panel hides itself when the entries give no totals and shows again once some do.
    setVisible(!totals.empty());
    if (totals.empty()) {
        return;
    }
    // One scale taken from all totals sizes every row's bar, so the bars compare the apps with one
    // another.
    const std::int64_t scale = TopApps::scale(totals);
    QWidget* parent = contentParent();
    for (const TopApps::AppTotal& app : totals) {
        const QString name = QString::fromStdU16String(app.appName);
        const QString total = Format::grouped(app.words, m_locale);
        auto* rowWidget = new QWidget(parent);
        rowWidget->setObjectName(QStringLiteral("topAppRowWidget"));
        // The row is read out as name and total in one, such as "<app>, 1,200" in a locale that
        // groups by thousands.
        rowWidget->setAccessibleName(name + QStringLiteral(", ") + total);
        auto* column = new QVBoxLayout(rowWidget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(kItemSpacing);
        line->addWidget(new AppIcon(
            m_icons, QString::fromStdU16String(app.bundleID.value_or(std::u16string())), name, kIconSize, rowWidget));
        auto* nameLabel = themedLabel(name, callout(), ThemeColor::TextPrimary, rowWidget);
        // An ignored horizontal policy lets a long name be squeezed instead of widening the side
        // column, while the total keeps its natural width.
        nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(nameLabel, 1);
        line->addWidget(themedLabel(total, callout(), ThemeColor::TextSecondary, rowWidget));
        column->addLayout(line);
        column->addWidget(new ShareBar(app.words, scale, rowWidget));
        addContent(rowWidget);
    }
}

} // namespace sayloft
