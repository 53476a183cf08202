/*
 * Widget tests for the queue page, run on a PagesHarness that supplies a coordinator, settings, a
 * movable clock and snapshots. Each test fills the coordinator's QueueStore, builds the page with
 * showPage, then finds rows, buttons and labels by object name or button name. Clicks go through
 * QTest, and playback time passes by advancing the harness. rowOf searches the page's current rows
 * on each call, so an item whose row is gone yields null.
 */
#include "dashboard/QueuePage.h"

#include "PagesHarness.h"
#include "Uuid.h"
#include "dashboard/QueueRow.h"
#include "settings/QueueStore.h"
#include "ui/Keycap.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// Each item gets a fresh UUID and a date one hour before the harness start date. The app name
// varies, but the bundle id is always the same.
QueueItem savedItem(std::u16string text, bool listened, std::u16string app = u"Mousepad")
{
    QueueItem item;
    item.id = createUuid();
    item.date = CoordinatorHarness::kStartDate - 3600;
    item.appName = std::move(app);
    item.bundleID = u"org.xfce.mousepad";
    item.text = std::move(text);
    item.listened = listened;
    return item;
}

class QueuePageTest : public ::testing::Test
{
protected:
    void SetUp() override { pages.start(); }

    // The page lists this store, so items added here are what the page shows.
    QueueStore& queue() { return pages.h.coordinator().queue(); }

    // Each call replaces page, so the helpers below act on the page built last.
    std::unique_ptr<QWidget> showPage(Appearance appearance = Appearance::Light)
    {
        page = new QueuePage(pages.context());
        return pages.show(page, appearance);
    }

    // Linear search by item id over the rows that exist now; returns null when none match.
    QueueRow* rowOf(const QueueItem& item)
    {
        for (QueueRow* row : page->findChildren<QueueRow*>()) {
            if (row->item().id == item.id) {
                return row;
            }
        }
        return nullptr;
    }

    bool showsEmptyView() const
    {
        // Takes the first QStackedWidget found and names the empty state by its current widget's
        // object name.
        return page->findChild<QStackedWidget*>()->currentWidget()->objectName() == QStringLiteral("emptyView");
    }

    // A plain QWidget lookup by object name; callers cast to QAbstractButton when they need to
    // click.
    QWidget* button(const QString& objectName) { return page->findChild<QWidget*>(objectName); }

    PagesHarness pages;
    QueuePage* page = nullptr;
};

} // namespace

TEST_F(QueuePageTest, TheEmptyViewShowsTheSaveShortcutOrADash)
{
    auto window = showPage();
    EXPECT_TRUE(showsEmptyView());
    auto* keycap = page->findChild<Keycap*>(QStringLiteral("saveKeycap"));
    ASSERT_NE(keycap, nullptr);
    // The harness starts with a save hotkey, which the keycap shows as Ctrl+Alt+S.
    ASSERT_TRUE(pages.h.settings().saveHotkey().has_value());
    EXPECT_EQ(keycap->text(), QStringLiteral("Ctrl+Alt+S"));
    // Clearing the hotkey updates the same keycap to a dash without rebuilding the page.
    pages.h.settings().setSaveHotkey(std::nullopt);
    EXPECT_EQ(keycap->text(), QStringLiteral("—"));
    // An empty queue disables Play all and hides Stop and Clear listened, matching queueActions on
    // no items.
    EXPECT_FALSE(button(QStringLiteral("playAllButton"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("stopButton"))->isVisible());
    EXPECT_FALSE(button(QStringLiteral("clearListenedButton"))->isVisible());
}

TEST_F(QueuePageTest, RowsShowTheItemsOldestFirstWithTheirButtons)
{
    const QueueItem first = savedItem(u"The first saved highlight, which is long enough to wrap over more than one "
                                      u"line of the row and then some more words so that it must be cut at three "
                                      u"lines when the row is narrow.",
        false);
    const QueueItem second = savedItem(u"Already heard.", true, u"Firefox");
    queue().add(first);
    queue().add(second);
    auto window = showPage();
    EXPECT_FALSE(showsEmptyView());
    const auto rows = page->findChildren<QueueRow*>();
    ASSERT_EQ(rows.size(), 2);
    // Rows follow the order items were added, so the first added sits higher.
    EXPECT_LT(rowOf(first)->y(), rowOf(second)->y());

    for (const QueueItem& item : { first, second }) {
        QueueRow* row = rowOf(item);
        // The remove button is found by "Remove from queue", while its tooltip reads only
        // "Remove", so both texts are checked.
        const auto play = buttonsNamed(*row, QStringLiteral("Play from here"));
        const auto remove = buttonsNamed(*row, QStringLiteral("Remove from queue"));
        ASSERT_EQ(play.size(), 1U);
        ASSERT_EQ(remove.size(), 1U);
        // Both row buttons are 32 by 32 and the app icon is 26 by 26, whatever the row's text
        // length.
        EXPECT_EQ(play[0]->size(), QSize(32, 32));
        EXPECT_EQ(remove[0]->size(), QSize(32, 32));
        EXPECT_EQ(play[0]->toolTip(), QStringLiteral("Play from here"));
        EXPECT_EQ(remove[0]->toolTip(), QStringLiteral("Remove"));
        auto* icon = row->findChild<QWidget*>(QStringLiteral("appIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(26, 26));
    }
    // One unlistened and one listened item: Play all is enabled, Clear listened shows, and Stop
    // stays hidden while nothing plays.
    EXPECT_TRUE(button(QStringLiteral("playAllButton"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("clearListenedButton"))->isVisible());
    EXPECT_FALSE(button(QStringLiteral("stopButton"))->isVisible());
    auto* meta = rowOf(second)->findChild<QLabel*>(QStringLiteral("metaLabel"));
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->text().startsWith(QStringLiteral("Firefox, 2 words, saved ")));
    // Plain text keeps an app name or item text from being read as markup.
    EXPECT_EQ(meta->textFormat(), Qt::PlainText);
    // The age follows the clock whenever the page updates: a later save shows it anew.
    const QString before = meta->text();
    pages.h.date += 2 * 86400;
    queue().add(savedItem(u"Saved later.", false));
    EXPECT_NE(rowOf(second)->findChild<QLabel*>(QStringLiteral("metaLabel"))->text(), before);
}

TEST_F(QueuePageTest, PlayAllStopAndPlayFromHereDriveTheCoordinator)
{
    const QueueItem first = savedItem(u"First item to read.", false);
    const QueueItem heard = savedItem(u"An item heard before.", true);
    queue().add(first);
    queue().add(heard);
    auto window = showPage();
    AppCoordinator& coordinator = pages.h.coordinator();

    // Play all starts at the first unlistened item, here first.
    QTest::mouseClick(static_cast<QAbstractButton*>(button(QStringLiteral("playAllButton"))), Qt::LeftButton);
    ASSERT_EQ(coordinator.queuePlayingID(), QString::fromStdString(first.id));
    EXPECT_TRUE(rowOf(first)->isPlaying());
    // The playing row hides its own "Play from here", while the other row keeps one.
    EXPECT_TRUE(buttonsNamed(*rowOf(first), QStringLiteral("Play from here")).empty());
    EXPECT_EQ(buttonsNamed(*rowOf(heard), QStringLiteral("Play from here")).size(), 1U);
    EXPECT_TRUE(button(QStringLiteral("stopButton"))->isVisible());

    // Read to its end: marked listened, and no unlistened item follows.
    pages.h.advance(5.0);
    EXPECT_EQ(coordinator.queuePlayingID(), std::nullopt);
    EXPECT_TRUE(queue().items().front().listened);
    EXPECT_FALSE(button(QStringLiteral("stopButton"))->isVisible());
    // Both items are now listened, so Play all has nothing left to start.
    EXPECT_FALSE(button(QStringLiteral("playAllButton"))->isEnabled());

    // "Play from here" plays a listened item again; "Stop" ends it.
    QTest::mouseClick(buttonsNamed(*rowOf(heard), QStringLiteral("Play from here")).at(0), Qt::LeftButton);
    EXPECT_EQ(coordinator.queuePlayingID(), QString::fromStdString(heard.id));
    // A short advance lets the reading reach the harness renderer before its texts are checked.
    pages.h.advance(0.1);
    const auto texts = pages.h.renderedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "An item heard before."), texts.end());
    // Stop clears both the coordinator's playing id and the row's playing state.
    QTest::mouseClick(static_cast<QAbstractButton*>(button(QStringLiteral("stopButton"))), Qt::LeftButton);
    EXPECT_EQ(coordinator.queuePlayingID(), std::nullopt);
    EXPECT_FALSE(rowOf(heard)->isPlaying());
}

TEST_F(QueuePageTest, RemoveAndClearListenedChangeTheStore)
{
    const QueueItem keep = savedItem(u"Keep me.", false);
    const QueueItem heard = savedItem(u"Heard.", true);
    const QueueItem drop = savedItem(u"Drop me.", false);
    for (const QueueItem& item : { keep, heard, drop }) {
        queue().add(item);
    }
    auto window = showPage();
    // Removing takes the item out of the store, and its row disappears at once.
    QTest::mouseClick(buttonsNamed(*rowOf(drop), QStringLiteral("Remove from queue")).at(0), Qt::LeftButton);
    ASSERT_EQ(queue().items().size(), 2U);
    EXPECT_EQ(rowOf(drop), nullptr);
    // Clear listened drops only the heard item. With no listened item left, the button hides.
    QTest::mouseClick(static_cast<QAbstractButton*>(button(QStringLiteral("clearListenedButton"))), Qt::LeftButton);
    ASSERT_EQ(queue().items().size(), 1U);
    EXPECT_EQ(queue().items().front().id, keep.id);
    EXPECT_FALSE(button(QStringLiteral("clearListenedButton"))->isVisible());
    // Removing the last item brings back the empty view.
    QTest::mouseClick(buttonsNamed(*rowOf(keep), QStringLiteral("Remove from queue")).at(0), Qt::LeftButton);
    EXPECT_TRUE(queue().items().empty());
    EXPECT_TRUE(showsEmptyView());
}

TEST_F(QueuePageTest, Snapshots)
{
    // Each appearance gets an empty snapshot and a filled one, told apart by the suffix.
    for (const Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        const QString suffix = appearance == Appearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            // The inner scope ends this window before the filled page is built.
            auto window = showPage(appearance);
            PagesHarness::snapshot(*window, QStringLiteral("page-queue-empty") + suffix);
        }
        const QueueItem playing = savedItem(u"Reading is a conversation. All books talk. But a good book listens as "
                                            u"well, and the reader who saves a passage for later hears it twice.",
            false, u"Firefox");
        queue().add(playing);
        queue().add(savedItem(u"Remember to bring the notes from Tuesday's meeting.", true, u"Mousepad"));
        queue().add(savedItem(u"A short one.", false, u"Text Editor"));
        auto window = showPage(appearance);
        // Playing the first item puts its row in the playing state for the snapshot.
        pages.h.coordinator().playQueue(playing.id);
        PagesHarness::snapshot(*window, QStringLiteral("page-queue") + suffix);
        // Stopping and emptying the store lets the next appearance start from an empty queue. The
        // items are copied first because remove changes the list being looped over.
        pages.h.coordinator().stop();
        for (const QueueItem& item : std::vector<QueueItem>(queue().items())) {
            queue().remove(item.id);
        }
    }
}

TEST_F(QueuePageTest, RowsAreMadeAsTheListScrollsToThem)
{
    // Sixty items are more than one batch, so not every row exists at first.
    for (int i = 0; i < 60; ++i) {
        queue().add(savedItem(u"Saved highlight number " + QString::number(i).toStdU16String(), false));
    }
    auto window = showPage();
    const int first = page->findChildren<QueueRow*>().size();
    EXPECT_GE(first, static_cast<int>(QueuePage::kRowBatch));
    EXPECT_LT(first, 60);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("queueScrollArea"));
    // Each round scrolls to the bottom and processes events so more rows can be made. It stops
    // once all 60 exist, or after 20 rounds.
    for (int n = 0; n < 20 && page->findChildren<QueueRow*>().size() < 60; ++n) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page->findChildren<QueueRow*>().size(), 60);
    // In the queue's order, oldest first.
    EXPECT_EQ(rowOf(queue().items().back())->y() > rowOf(queue().items().front())->y(), true);
}
