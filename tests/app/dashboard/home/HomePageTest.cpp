/*
 * Tests the Home page end to end over DashboardTestContext. It covers the column and panel layout,
 * the greeting and keycap, the tip row, the chart range kept in defaults, history search and rows,
 * the side panels, the hints that depend on the session, and screenshots. The fixture's listen
 * moves the harness clock back, records the words in the day totals, adds an entry and restores
 * the clock. save adds queue items a minute before now, and open builds and shows a fresh page and
 * flushes posted events. Settings changed through t.h.settings() after open are expected to reach
 * the page's widgets without reopening it.
 */
#include "dashboard/home/HomePage.h"

#include "dashboard/DashboardTestContext.h"
#include "dashboard/DashboardView.h"
#include "dashboard/home/ChartBars.h"
#include "dashboard/home/HistoryList.h"
#include "dashboard/home/HomeHero.h"
#include "dashboard/home/ListeningChart.h"
#include "dashboard/home/SidePanels.h"
#include "shell/ShellHarness.h"
#include "ui/Keycap.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// ICU puts a narrow no-break space before "AM"; a plain one reads better in a test.
QString spaced(QString text)
{
    // Replaces U+202F (narrow no-break space) with a plain space.
    return text.replace(QChar(0x202F), QLatin1Char(' '));
}

// The Home page over the coordinator's real stores and settings (on the test doubles' defaults),
// in a window of its own. The wall clock stands at 2026-03-14 12:00 UTC, the zone pinned to UTC.
class HomePageTest : public ::testing::Test
{
protected:
    // context is copied from t, which works because t is declared first and so is built before it.
    HomePageTest()
        : context(t.context())
    {
    }

    HomePage& open(QSize size = QSize(876, 760))
    {
        // A new page replaces any earlier one, so a loop can open the page again after changing
        // stored values.
        page = std::make_unique<HomePage>(context);
        page->resize(size);
        page->show();
        QCoreApplication::sendPostedEvents();
        return *page;
    }

    // A listen `minutesBack` before now, also counted in the totals of its day. The store puts each
    // new listen first, so a test adds them oldest first.
    void listen(const char* app, double minutesBack, std::int64_t words, bool highlight = false)
    {
        static int serial = 0;
        const double saved = t.h.date;
        // Moving the shared clock means record and addEntry see the listen's time. Restoring it
        // afterwards keeps the next listen and the page's now unchanged.
        t.h.date = saved - minutesBack * 60.0;
        // The seconds are words / 3.0, so a listen of 300 words counts as 100 seconds.
        t.h.coordinator().stats().record(words, words / 3.0);
        t.h.coordinator().stats().addEntry(ListenEntry { "LISTEN-" + std::to_string(++serial), t.h.date,
            QString::fromUtf8(app).toStdU16String(), words, words / 3.0, highlight, std::nullopt });
        t.h.date = saved;
    }

    void save(const char* text, bool listened = false)
    {
        static int serial = 0;
        // The queue item is filled with id, a date one minute before now, app, bundle, text and
        // whether it was listened to.
        t.h.coordinator().queue().add(QueueItem { "ITEM-" + std::to_string(++serial), t.h.date - 60.0, u"Firefox",
            std::u16string(u"firefox-esr"), QString::fromUtf8(text).toStdU16String(), listened });
    }

    template <typename T> T* find(const char* name) const { return page->findChild<T*>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    bool shows(const char* name) const
    {
        QWidget* widget = find<QWidget>(name);
        // A missing widget counts as not shown.
        return widget && widget->isVisibleTo(page.get());
    }

    DashboardTestContext t;
    const DashboardContext context;
    std::unique_ptr<HomePage> page;
};

TEST_F(HomePageTest, ColumnStopsAt1180AtTheLeadingEdgeWithItsInsets)
{
    // At 1600 the column stops at 1180, so the hero's right edge is 1180 − 36 − 1 = 1143. At 876
    // the column is the viewport's full width.
    for (const int width : { 876, 1600 }) {
        SCOPED_TRACE(width);
        HomePage& home = open(QSize(width, 900));
        // Activating the layout settles the geometry before it is read.
        home.widget()->layout()->activate();
        QWidget* column = home.column();
        EXPECT_EQ(column->x(), 0);
        EXPECT_EQ(column->width(), std::min(home.viewport()->width(), 1180));
        EXPECT_EQ(home.viewport()->width(), width);
        const QRect hero = home.hero()->geometry();
        EXPECT_EQ(hero.x(), 36);
        EXPECT_EQ(hero.right(), column->width() - 36 - 1);
        EXPECT_EQ(hero.height(), 262);
        QWidget* side = find<QWidget>("homeSideWidget");
        EXPECT_EQ(side->width(), 272);
        EXPECT_EQ(side->geometry().right(), column->width() - 36 - 1);
        EXPECT_EQ(side->x() - home.history()->geometry().right() - 1, 28);
        EXPECT_EQ(label("homeGreetingLabel")->mapTo(column, QPoint()).y(), 44);
    }
}

TEST_F(HomePageTest, HeaderGreetsByTheHourWithTheReadingKey)
{
    open();
    // The clock stands at 12:00 UTC, which the page greets as afternoon.
    EXPECT_EQ(label("homeGreetingLabel")->text(), QStringLiteral("Good afternoon"));
    EXPECT_EQ(find<Keycap>("homeKeycap")->accessibleName(), QStringLiteral("key `"));
    // Clearing the hold key changes the keycap at once, with no new page.
    t.h.settings().setHoldKey(std::nullopt);
    EXPECT_EQ(find<Keycap>("homeKeycap")->accessibleName(), QStringLiteral("key Shift+Super+R"));
}

TEST_F(HomePageTest, TipRowComesAndGoesWithTheCoordinatorsTip)
{
    HomePage& home = open();
    EXPECT_FALSE(shows("homeTipWidget"));
    const QWidget* header = label("homeGreetingLabel")->parentWidget();
    // Before any tip the header and the hero are 26 px apart, so the hidden tip row takes up no
    // room.
    EXPECT_EQ(home.hero()->y() - header->geometry().bottom() - 1, 26) << "no gap is kept for the tip";

    t.h.coordinator().showTipOnce(QStringLiteral("Try highlighting first."));
    EXPECT_TRUE(shows("homeTipWidget"));
    EXPECT_EQ(label("homeTipLabel")->text(), QStringLiteral("Try highlighting first."));
    find<QAbstractButton>("homeTipDismissButton")->click();
    // The dismiss button clears the coordinator's tip as well as hiding the row.
    EXPECT_EQ(t.h.coordinator().appTip(), std::nullopt);
    EXPECT_FALSE(shows("homeTipWidget"));
}

TEST_F(HomePageTest, PickingThirtyDaysStoresItAndRedrawsTheChart)
{
    listen("Firefox", 5, 300);
    HomePage& home = open();
    ListeningChart* chart = home.hero()->chart();
    EXPECT_EQ(chart->bars()->days().size(), 7u);
    const auto segments
        = chart->findChild<SegmentedControl*>("chartRangeSegmentedControl")->findChildren<QAbstractButton*>();
    // The second segment is the 30-day range. The choice is written to defaults under
    // homeChartDays, and the chart is rebuilt right away.
    segments[1]->click();
    EXPECT_EQ(t.h.defaults.value("homeChartDays"), DefaultsValue(30));
    EXPECT_EQ(chart->bars()->days().size(), 30u);
    EXPECT_EQ(chart->bars()->geometry().gap, 4.0);
    // Thirty days ending on Mar 14 start 29 days back, on Feb 13. The caption counts the one
    // 300-word listen.
    EXPECT_EQ(chart->labels(), QStringList({ QStringLiteral("Feb 13"), QStringLiteral("Today") }));
    EXPECT_EQ(chart->caption(), QStringLiteral("300 words in the last 30 days"));
}

TEST_F(HomePageTest, StoredRangesFromOutsideAreReadSafely)
{
    struct Case
    {
        DefaultsValue stored;
        std::size_t bars;
    };
    // A positive count in range is kept. A negative value or a value that is not a number falls
    // back to 7, and a very large count is held at 366.
    const Case cases[] = { { DefaultsValue(14), 14 }, { DefaultsValue(-5), 7 }, { DefaultsValue("lots"), 7 },
        { DefaultsValue(std::int64_t { 50'000'000 }), 366 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        t.h.defaults.setValue("homeChartDays", c.stored);
        HomePage& home = open();
        EXPECT_EQ(home.hero()->chart()->bars()->days().size(), c.bars);
    }
}

TEST_F(HomePageTest, SearchNarrowsTheHistoryAndSaysWhenNothingMatches)
{
    listen("GNOME Mail", 60, 20, true);
    listen("Firefox", 30, 80);
    listen("Thunderbird Mail", 5, 40);
    HomePage& home = open();
    EXPECT_EQ(home.history()->sections().at(0).lines.size(), 3u);
    EXPECT_TRUE(shows("historyFooterLabel"));

    // Typed text goes through trimming and lower-casing, so " MAIL" matches GNOME Mail and
    // Thunderbird Mail but not Firefox.
    QTest::keyClicks(home.history()->searchField(), QStringLiteral(" MAIL"));
    ASSERT_EQ(home.history()->sections().size(), 1u);
    EXPECT_EQ(home.history()->sections()[0].lines.size(), 2u);

    // The third segment keeps highlights, and only GNOME Mail was one.
    home.history()->filterControl()->findChildren<QAbstractButton*>()[2]->click(); // "Highlight"
    ASSERT_EQ(home.history()->sections().size(), 1u);
    EXPECT_EQ(home.history()->sections()[0].lines[0].appName, u"GNOME Mail");

    home.history()->searchField()->setText(QStringLiteral("no such app"));
    EXPECT_TRUE(home.history()->sections().empty());
    EXPECT_TRUE(shows("historyNoMatchLabel"));
    EXPECT_EQ(label("historyNoMatchLabel")->text(), QStringLiteral("No readings match."));
    EXPECT_FALSE(shows("historyFooterLabel"));
    EXPECT_TRUE(home.history()->searchField()->isVisibleTo(&home)) << "the search stays to be changed back";
}

TEST_F(HomePageTest, HistoryRowsSayAppCountKindWordsAndTime)
{
    // Added oldest first. The mouse readings 20 and 10 minutes back fold into ×2 with 1233 + 1 =
    // 1,234 words, timed by the newer at 11:50. The highlight 25 minutes back stays alone at
    // 11:35.
    listen("Firefox", 25, 4, true);
    listen("Firefox", 20, 1233, false);
    listen("Firefox", 10, 1, false);
    open();
    auto rows = page->findChildren<HistoryRow*>("historyRowWidget");
    // Rows are sorted by y because findChildren does not return them in the order they appear on
    // screen.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->texts().badge, QStringLiteral("×2"));
    EXPECT_EQ(rows[0]->texts().kind, QStringLiteral("from mouse"));
    // The tests' C locale formats as English.
    EXPECT_EQ(rows[0]->texts().words, QStringLiteral("1,234 words"));
    EXPECT_EQ(spaced(rows[0]->texts().time), QStringLiteral("11:50 AM"));
    EXPECT_EQ(rows[1]->texts().badge, QString());
    EXPECT_EQ(rows[1]->texts().kind, QStringLiteral("highlight"));
    EXPECT_EQ(spaced(rows[1]->accessibleName()), QStringLiteral("Firefox, highlight, 4 words, 11:35 AM"));
}

TEST_F(HomePageTest, WithNothingHeardTheHistoryShowsHowToStart)
{
    open();
    EXPECT_TRUE(shows("historyEmptyWidget"));
    EXPECT_FALSE(shows("historyFooterLabel"));
    EXPECT_FALSE(shows("topAppsWidget")) << "no card while nothing was heard this week";
    EXPECT_EQ(label("heroStreakLabel")->text(), QStringLiteral("No streak yet"));
    EXPECT_EQ(label("heroTodayLabel")->text(), QStringLiteral("0 today"));
    EXPECT_FALSE(shows("heroPaceLabel"));
}

// A Wayland session shows the pointer only over X11 programs: the header and the empty history say
// how the key reads there, by the highlight or the text cursor, and where no key reads, what does.
// "Up next" names the save key where a key saves, and says that none does where the desktop gave none.
// Without a keycap the header is one sentence in one label (two labels showed a gap wider than a space).
TEST(HomePageSessionTest, TheHintsSayHowReadingStartsInTheSession)
{
    // saveKeycap defaults to true, so only the cases with no save key set it to false.
    const struct
    {
        const char* name;
        SessionKind session;
        std::map<std::uint32_t, std::string> bindings; // what the desktop's portal gave
        const char* header;
        const char* emptyHistory;
        bool keycap;
        bool saveKeycap = true;
    } cases[] = {
        { "X11", SessionKind::X11, {}, "Point at any text and hold", "Point at a paragraph in any app and hold", true },
        { "Wayland, the portal's key", SessionKind::Wayland,
            { { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" } }, "Highlight or click into any text and hold",
            "Highlight or click into a paragraph in any app and hold", true, false },
        { "Wayland, the portal's keys and save key", SessionKind::Wayland,
            { { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" },
                { static_cast<std::uint32_t>(HotkeySlot::Save), "Ctrl+Alt+S" } },
            "Highlight or click into any text and hold", "Highlight or click into a paragraph in any app and hold",
            true, true },
        { "Wayland, no key", SessionKind::Wayland, {},
            "Highlight or click into any text, then choose \u201CRead Highlight\u2026\u201D in Sayloft's tray menu to "
            "listen. Highlight first to hear only the highlight.",
            "Highlight or click into a paragraph in any app, then choose \u201CRead Highlight\u2026\u201D in Sayloft's "
            "tray menu",
            false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own harness with that session kind and the portal's bindings.
        DashboardTestContext t(c.session, c.bindings);
        const DashboardContext context = t.context();
        HomePage page(context);
        QStringList texts;
        // Texts from every label are gathered, so the header and the empty-history hint may sit in
        // any label.
        for (const QLabel* label : page.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.header))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.emptyHistory))) << texts.join('|').toStdString();
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("homeKeycap"))->isVisibleTo(&page), c.keycap);
        // Without a keycap no sentence may end in " hold", which would ask the user to hold a key
        // they have not been given.
        for (const QString& text : texts)
            EXPECT_FALSE(!c.keycap && text.endsWith(QStringLiteral(" hold"))) << text.toStdString();
        // The save keycap exists only where a save key is bound. Otherwise one of two sentences
        // says none was given.
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("upNextKeycap")) != nullptr, c.saveKeycap);
        EXPECT_EQ(texts.contains(QStringLiteral("This desktop gives Sayloft no key to save a highlight to the queue."))
                || texts.contains(QStringLiteral("The desktop gave Sayloft no key to save a highlight to the queue; give "
                                                 "it one in the desktop's keyboard shortcut settings.")),
            !c.saveKeycap)
            << texts.join('|').toStdString();
    }
}

TEST_F(HomePageTest, UpNextTitlesFollowTheQueue)
{
    open();
    EXPECT_EQ(find<Keycap>("upNextKeycap")->accessibleName(), QStringLiteral("key Ctrl+Alt+S"));
    t.h.settings().setSaveHotkey(std::nullopt);
    // With no save key the keycap shows a dash.
    EXPECT_EQ(find<Keycap>("upNextKeycap")->accessibleName(), QStringLiteral("key —"));

    save("The first saved highlight.");
    EXPECT_EQ(find<QAbstractButton>("upNextPlayButton")->text(), QStringLiteral("Play it"));
    save("A second one.");
    save("A third one.");
    save("An old one, listened.", true);
    // The item already listened to is not counted, leaving three to play. Two preview labels show
    // below the play button.
    EXPECT_EQ(find<QAbstractButton>("upNextPlayButton")->text(), QStringLiteral("Play all 3"));
    EXPECT_EQ(page->findChildren<QLabel*>("upNextPreviewLabel").size(), 2);

    find<QAbstractButton>("upNextOpenQueueButton")->click();
    EXPECT_EQ(t.nav.page(), DashboardNav::Page::Queue);
}

TEST_F(HomePageTest, ElevenLabsSwitchNeedsAKeyAndAVoice)
{
    open();
    auto* eleven = find<Switch>("elevenSwitch");
    EXPECT_FALSE(eleven->isEnabled());
    // A voice alone leaves the switch off until a key is also set.
    t.h.settings().setElevenVoiceID(std::string("voice-1"));
    EXPECT_FALSE(eleven->isEnabled()) << "a voice but no key";

    auto* skip = find<Switch>("skipSymbolsSwitch");
    // Skip symbols starts on, and clicking it writes the new value straight to settings.
    EXPECT_TRUE(skip->isChecked());
    skip->click();
    EXPECT_FALSE(t.h.settings().skipSymbols());
    find<Switch>("playerSwitch")->click();
    EXPECT_TRUE(t.h.settings().showPlayer());
}

TEST_F(HomePageTest, MostHeardListsTheWeeksTopFour)
{
    // The 8-day-old listen falls outside the week. Of the rest, the top four by words are B, C, D
    // and E, and A (50 words) drops off.
    listen("Old", 60 * 24 * 8, 5000);
    listen("E", 50, 100);
    listen("D", 40, 200);
    listen("C", 30, 300);
    listen("B", 20, 400);
    listen("A", 10, 50);
    open();
    EXPECT_TRUE(shows("topAppsWidget"));
    auto rows = page->findChildren<QWidget*>("topAppRowWidget");
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(rows.size(), 4);
    // Each row's accessible name is the app followed by its words.
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("B, 400"));
    EXPECT_EQ(rows[3]->accessibleName(), QStringLiteral("E, 100"));
}

// At the dashboard's first size (1120 x 760) the page is taller than the window, Linux fonts being
// taller: it scrolls, and scrolled to its end it shows the side panels whole down to the week's most
// heard applications, none cut off at the right edge.
TEST_F(HomePageTest, AtTheDashboardsFirstSizeThePageScrollsToItsSidePanels)
{
    listen("Firefox", 10, 300);
    save("A saved highlight.");
    DashboardView view(context);
    view.resize(1120, 760);
    view.show();
    // The page's height for its width settles in a second pass, as the event loop would do.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    auto* home = qobject_cast<HomePage*>(view.page());
    ASSERT_NE(home, nullptr);
    QScrollBar* bar = home->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisibleTo(&view)) << "the page shows that it scrolls";

    // Scrolled to its maximum, the page shows its last panels in the viewport.
    bar->setValue(bar->maximum());
    QCoreApplication::sendPostedEvents();
    const QRect shown = home->viewport()->rect();
    // Gives a null rectangle for a panel that is missing or hidden, so the ASSERT below stops that
    // case.
    const auto placed = [&](const char* name) {
        auto* panel = home->findChild<QWidget*>(QString::fromLatin1(name));
        return panel && panel->isVisibleTo(home) ? QRect(panel->mapTo(home->viewport(), QPoint()), panel->size())
                                                 : QRect();
    };
    for (const char* name : { "quickSwitchesWidget", "upNextWidget", "topAppsWidget" }) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(placed(name).isNull());
        EXPECT_LE(placed(name).right(), shown.right());
    }
    EXPECT_TRUE(shown.contains(placed("topAppsWidget"))) << "the last panel ends inside the window";
}

// Pictures of the whole dashboard on Home for an empty and a busy profile, both appearances, and the
// busy page at its full height; the sample profile's come from `./dev snapshots`.
TEST_F(HomePageTest, Screenshots)
{
    for (const bool busy : { false, true }) {
        if (busy) {
            const char* apps[] = { "Firefox", "Text Editor", "Chromium", "Mousepad", "Thunderbird Mail",
                "A very long application name that will not fit on one line", "FeatherPad", "Evince" };
            // Counting i down from 199 adds the oldest listen first, since the store puts each new
            // one at the front. Listens fall about 290 minutes apart. The app cycles through the
            // eight names, the words run from 40 to 939, and every i with i % 4 == 1 is a
            // highlight.
            for (int i = 199; i >= 0; --i) {
                listen(apps[(i * 7 / 5) % 8], i * 290.0 + (i % 3) * 4.0, 40 + (i * 37) % 900, i % 4 == 1);
            }
            // This recording goes to today's totals at the harness clock and makes the hero's
            // total run into the millions.
            t.h.coordinator().stats().record(2'300'000, 620'000.0);
            for (int i = 0; i < 20; ++i) {
                save(i == 0 ? "A saved highlight long enough to need both of its lines and then some more words, so "
                              "that the second line ends in an ellipsis instead of running on."
                            : "Another saved highlight.");
            }
            t.h.coordinator().showTipOnce(QStringLiteral(
                "Highlight a paragraph before you hold the key to hear only that paragraph. The tip is long enough "
                "to wrap onto a second line in a narrow window."));
            // The 30-day range is stored before the views are built, so every busy picture opens
            // on it.
            t.h.defaults.setValue("homeChartDays", DefaultsValue(30));
        }
        for (const Appearance appearance : { Appearance::Light, Appearance::Dark }) {
            DashboardView view(context);
            Theme::setAppearance(&view, appearance);
            view.resize(1120, 760);
            view.show();
            // The page's height for its width settles in a second pass, as the event loop would do.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            const QString name = QStringLiteral("home-") + (busy ? "busy" : "empty")
                + (appearance == Appearance::Dark ? "-dark" : "-light");
            saveScreenshot(view, name);
            if (busy && appearance == Appearance::Light) {
                auto* home = qobject_cast<HomePage*>(view.page());
                ASSERT_NE(home, nullptr);
                QWidget* content = home->widget();
                // The content is stretched to its preferred height so the last picture shows the
                // whole page rather than one screenful.
                content->resize(content->width(), content->sizeHint().height());
                saveScreenshot(*content, QStringLiteral("home-busy-full"));
            }
        }
    }
}

} // namespace
} // namespace sayloft::test
