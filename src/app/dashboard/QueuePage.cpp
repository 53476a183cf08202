/*
 * Builds the Queue page from top to bottom: the header, the action row, the notice strip, and a
 * stack that switches between the empty view and a scrolled list of rows. The page keeps no state
 * of its own beyond its widgets and the row map, so every handler reads fresh values from the
 * coordinator, its queue store and the key names. The constructor wires the store's item changes,
 * the coordinator's playing-id and notice changes, and both save-key sources to the matching
 * update method. updateItems matches rows to the store's items by id and builds rows only for the
 * first m_shown items. Scrolling near the end raises m_shown by kRowBatch and rebuilds.
 */
#include "dashboard/QueuePage.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/PageActions.h"
#include "dashboard/PageHeader.h"
#include "dashboard/QueueActions.h"
#include "dashboard/QueueRow.h"
#include "settings/QueueStore.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "ui/Keycap.h"
#include "ui/ProminentButton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"
#include "ui/ThemedScrollBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// The action row, the notice and the list column all use this inset, so their left edges line up.
constexpr int kSideInset = 36;

// The list's column: a hairline in the rule colour under each row.
class RuledColumn final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws a one-pixel line under each visible QueueRow child, across the layout's inner width.
    // Hidden rows and non-row children such as the stretch get no line.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor rule = Theme::color(ThemeColor::Rule, this);
        // Before a layout is set there are no margins to respect, so the line spans the full
        // width.
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        for (const QObject* child : children()) {
            const auto* row = qobject_cast<const QueueRow*>(child);
            if (row && row->isVisible()) {
                // bottom() + 1 is the first pixel below the row, which falls in the 1-pixel layout
                // spacing set in makeList.
                painter.fillRect(
                    QRect(margins.left(), row->geometry().bottom() + 1, width() - margins.left() - margins.right(), 1),
                    rule);
            }
        }
    }
};

} // namespace

QueuePage::QueuePage(const DashboardContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("queuePage"));
    // The page layout has no margins, so the header can span the full width; the inner rows add
    // kSideInset themselves.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(QStringLiteral("Queue"),
        QStringLiteral("Saved highlights, read back like a playlist. The text stays on this computer."), false, this));

    // The action row.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kSideInset, 12, kSideInset, 12);
    actions->setSpacing(10);
    m_playAll = new ProminentButton(QStringLiteral("Play all"), ProminentButton::Size::Large, this);
    followThemeIcon(m_playAll, "play.fill", ThemeColor::Paper);
    m_playAll->setObjectName(QStringLiteral("playAllButton"));
    // Passes no item id. A row's "Play from here" passes its own id instead.
    connect(m_playAll, &QPushButton::clicked, this, [this] { m_context.coordinator.playQueue(std::nullopt); });
    actions->addWidget(m_playAll);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setMinimumHeight(30);
    followThemeIcon(m_stop, "stop.fill", ThemeColor::TextPrimary);
    connect(m_stop, &QPushButton::clicked, this, [this] { PageActions::stop(m_context.coordinator); });
    actions->addWidget(m_stop);
    // The stretch pushes "Clear listened" to the right edge, away from Play all and Stop.
    actions->addStretch(1);
    m_clearListened = new QPushButton(QStringLiteral("Clear listened"), this);
    m_clearListened->setObjectName(QStringLiteral("clearListenedButton"));
    m_clearListened->setMinimumHeight(24);
    connect(m_clearListened, &QPushButton::clicked, this,
        [this] { PageActions::clearListened(m_context.coordinator.queue()); });
    actions->addWidget(m_clearListened);
    page->addLayout(actions);

    // The notice about saving.
    m_notice = new QWidget(this);
    // The notice strip stays hidden until updateNotice finds a notice to show.
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(kSideInset, 0, kSideInset, 8);
    notice->setSpacing(6);
    notice->addWidget(new ThemedGlyph("exclamationmark.circle", 13, ThemeColor::CoralText, m_notice), 0, Qt::AlignTop);
    m_noticeText = new ThemedLabel(QString(), TextStyle::Body, ThemeColor::CoralText, m_notice);
    m_noticeText->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeText->setWordWrap(true);
    notice->addWidget(m_noticeText, 1);
    page->addWidget(m_notice);

    // updateItems picks which page of the stack shows, based only on whether the store is empty.
    m_body = new QStackedWidget(this);
    // makeEmptyView creates m_keycap, m_howTo, m_saveHint and m_afterSave, and then fills them
    // through updateKeycap.
    m_empty = makeEmptyView();
    m_list = makeList();
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    page->addWidget(m_body, 1);

    // Each handler re-reads state rather than trusting the signal. An item change also refreshes
    // the actions, because Play all and Clear listened depend on the items' listened flags.
    QueueStore& queue = m_context.coordinator.queue();
    connect(&queue, &QueueStore::itemsChanged, this, [this] {
        updateItems();
        updateActions();
    });
    // Stop's visibility depends on the playing id, so a playing change refreshes both the rows and
    // the action buttons.
    connect(&m_context.coordinator, &AppCoordinator::queuePlayingIDChanged, this, [this] {
        updatePlaying();
        updateActions();
    });
    connect(&m_context.coordinator, &AppCoordinator::queueNoticeChanged, this, &QueuePage::updateNotice);
    // The save-key text depends on both the settings' hotkey and the key names, so either change
    // refreshes the empty view.
    connect(&m_context.settings, &ReadingSettings::saveHotkeyChanged, this, &QueuePage::updateKeycap);
    connect(&m_context.coordinator.keyNames(), &KeyNames::changed, this, &QueuePage::updateKeycap);

    // The signals only report later changes, so the page fills itself once here. updateKeycap
    // already ran inside makeEmptyView.
    updateItems();
    updateActions();
    updateNotice();
}

QueuePage::~QueuePage() = default;

QWidget* QueuePage::makeEmptyView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("emptyView"));
    auto* column = new QVBoxLayout(view);
    // The 60-pixel bottom margin lifts the block, which is centred between two equal stretches,
    // above the middle.
    column->setContentsMargins(0, 0, 0, 60);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new ThemedGlyph("text.line.first.and.arrowtriangle.forward", 34, ThemeColor::CoralText, view), 0,
        Qt::AlignHCenter);
    auto* title
        = new ThemedLabel(QStringLiteral("Your queue is empty"), TextStyle::Title3, ThemeColor::TextPrimary, view);
    title->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Title3), QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);

    // The instruction sentence is three widgets with the keycap in the middle. updateKeycap hides
    // the whole line when no key saves.
    m_howTo = new QWidget(view);
    auto* howTo = new QHBoxLayout(m_howTo);
    howTo->setContentsMargins(0, 0, 0, 0);
    howTo->setSpacing(6);
    howTo->addWidget(new ThemedLabel(
        QStringLiteral("Highlight text in any app and press"), TextStyle::Body, ThemeColor::TextSecondary, m_howTo));
    m_keycap = new Keycap(QString(), false, m_howTo);
    m_keycap->setObjectName(QStringLiteral("saveKeycap"));
    howTo->addWidget(m_keycap);
    howTo->addWidget(
        new ThemedLabel(QStringLiteral("to save it."), TextStyle::Body, ThemeColor::TextSecondary, m_howTo));
    column->addWidget(m_howTo, 0, Qt::AlignHCenter);
    m_saveHint = new ThemedLabel(QString(), TextStyle::Body, ThemeColor::TextSecondary, view);
    m_saveHint->setObjectName(QStringLiteral("saveHintLabel"));
    column->addWidget(m_saveHint, 0, Qt::AlignHCenter);

    m_afterSave = new ThemedLabel(QString(), TextStyle::Callout, ThemeColor::TextSecondary, view);
    m_afterSave->setObjectName(QStringLiteral("afterSaveLabel"));
    column->addWidget(m_afterSave, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // This call must come last, because updateKeycap writes to all four widgets made above.
    updateKeycap();
    return view;
}

QScrollArea* QueuePage::makeList()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("queueScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the column follow the viewport's width. With horizontal scrolling
    // off, rows fit that width instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, scroll));
    scroll->viewport()->setAutoFillBackground(false);
    // The column has no parent here; setWidget hands it to the scroll area.
    auto* column = new RuledColumn;
    column->setObjectName(QStringLiteral("queueColumn"));
    m_rows = new QVBoxLayout(column);
    m_rows->setContentsMargins(kSideInset, 0, kSideInset, 30);
    // Setting the spacing to 1 leaves exactly the gap that RuledColumn paints its hairline into.
    m_rows->setSpacing(1); // each row's hairline
    // Rows are inserted before this stretch by index, so the stretch stays last and keeps the rows
    // packed at the top.
    m_rows->addStretch(1);
    scroll->setWidget(column);
    QScrollBar* bar = scroll->verticalScrollBar();
    // valueChanged catches scrolling. rangeChanged catches new rows changing the content height,
    // so a list that still does not fill its view loads batch after batch until it does or all
    // items have rows.
    connect(bar, &QScrollBar::valueChanged, this, &QueuePage::showMoreIfNearEnd);
    connect(bar, &QScrollBar::rangeChanged, this, &QueuePage::showMoreIfNearEnd);
    return scroll;
}

// Reconciles rows with the store in three passes. First it sorts old rows into kept or deleted,
// then it places rows in item order up to m_shown, and finally it deletes any kept rows that were
// not placed.
void QueuePage::updateItems()
{
    // This reference points into the store, so it is only valid during this call.
    const std::vector<QueueItem>& items = m_context.coordinator.queue().items();
    const auto& playing = m_context.coordinator.queuePlayingID();
    // A single `now` and locale are used for every meta line, so all rows in one update agree on
    // "today".
    const double now = m_context.coordinator.ports().currentDate();
    const QLocale locale;

    // Rows whose item is gone or changed go; the others stay, moved into the new order.
    std::map<std::string, const QueueItem*> byID;
    for (const QueueItem& item : items) {
        byID.emplace(item.id, &item);
    }
    std::map<std::string, QueueRow*> kept;
    for (auto& [id, row] : m_rowsByID) {
        const auto found = byID.find(id);
        // A row survives only if its copied item still compares equal. A row shows its item's
        // listened state only as it was when built, so a changed item gets a new row.
        if (found != byID.end() && *found->second == row->item()) {
            kept.emplace(id, row);
        } else {
            delete row;
        }
    }
    // The map is rebuilt below from the kept rows and the new ones.
    m_rowsByID.clear();

    QWidget* column = m_rows->parentWidget();
    int index = 0;
    for (const QueueItem& item : items) {
        // The counter counts placed rows, not items. For example, with 40 items and m_shown at 16,
        // only items 0 through 15 get rows.
        if (static_cast<std::size_t>(index) >= m_shown) {
            break;
        }
        QueueRow* row = nullptr;
        // The count check stops a second item with an already-placed id from getting a row. That
        // item is skipped without advancing the index.
        if (const auto found = kept.find(item.id); found != kept.end() && !m_rowsByID.count(item.id)) {
            row = found->second;
            kept.erase(found);
            // Removing the row and reinserting it at `index` moves a kept row to its item's new
            // position.
            m_rows->removeWidget(row);
            // The meta line is refreshed so a kept row's relative date follows the current time.
            row->setMeta(queueMetaLine(item, now, locale));
        } else if (!m_rowsByID.count(item.id)) {
            // The id is copied into the callbacks, so they do not refer into `items`, which the
            // store may replace.
            const std::string id = item.id;
            QueueRow::Actions actions {
                [this, id] { m_context.coordinator.playQueue(id); },
                [this, id] { PageActions::removeFromQueue(m_context.coordinator.queue(), id); },
            };
            // The new row starts in the playing state if the coordinator's playing id, converted
            // to std::string, equals this item's id.
            row = new QueueRow(item, queueMetaLine(item, now, locale), playing && playing->toStdString() == item.id,
                m_context.icons, m_context.desktop, std::move(actions), column);
        }
        if (row) {
            m_rows->insertWidget(index++, row);
            m_rowsByID.emplace(item.id, row);
        }
    }
    // What is left in `kept` are unchanged rows that were not placed, such as those past m_shown.
    // They are deleted.
    for (auto& [id, row] : kept) {
        delete row;
    }
    m_body->setCurrentWidget(items.empty() ? m_empty : m_list);
    // Row positions may have moved, so the column repaints its hairlines.
    column->update();
}

void QueuePage::showMoreIfNearEnd()
{
    const QScrollBar* bar = m_list->verticalScrollBar();
    // The list counts as near the end within one page of the bottom. For example, with maximum
    // 1000 and pageStep 300, that is any value of 700 or more. A list that does not fill its view
    // has maximum 0, so it always counts as near the end.
    const bool nearEnd = bar->value() >= bar->maximum() - bar->pageStep();
    // m_shown may exceed the item count (for example 16 with 5 items). In that case nothing more
    // loads.
    if (nearEnd && m_shown < m_context.coordinator.queue().items().size()) {
        m_shown += kRowBatch;
        updateItems();
    }
}

void QueuePage::updateActions()
{
    // queueActions decides the button states from the items and the playing id; this method only
    // applies them.
    const QueueActions actions
        = queueActions(m_context.coordinator.queue().items(), m_context.coordinator.queuePlayingID());
    m_playAll->setEnabled(actions.canPlayAll);
    m_stop->setVisible(actions.showsStop);
    m_clearListened->setVisible(actions.showsClearListened);
}

void QueuePage::updateNotice()
{
    // With no notice, the label is emptied and the strip is hidden.
    const auto& notice = m_context.coordinator.queueNotice();
    m_noticeText->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

void QueuePage::updatePlaying()
{
    const auto& playing = m_context.coordinator.queuePlayingID();
    // Only rows that exist are updated. Rows made later get their playing state from updateItems.
    for (auto& [id, row] : m_rowsByID) {
        row->setPlaying(playing && playing->toStdString() == id);
    }
}

void QueuePage::updateKeycap()
{
    const KeyNames& names = m_context.coordinator.keyNames();
    // There are two states. With a save key, the keycap line and the after-save line show. Without
    // one, only the hint from the key names' presentation shows.
    const bool saves = names.hasSaveKey();
    m_keycap->setText(names.saveKeyText(m_context.settings));
    m_howTo->setVisible(saves);
    m_saveHint->setText(saves ? QString() : names.presentation(m_context.settings).saveHint);
    m_saveHint->setVisible(!saves);
    // The queue plays from the tray's menu only where a tray shows it.
    m_afterSave->setText(names.context().trayVisible
            ? QStringLiteral("You'll hear a soft pop when it's saved. Then play it here or from the tray menu.")
            : QStringLiteral("You'll hear a soft pop when it's saved. Then play it here."));
    // The after-save line only makes sense when a key saves, so it follows the keycap line's
    // visibility.
    m_afterSave->setVisible(saves);
}

} // namespace sayloft
