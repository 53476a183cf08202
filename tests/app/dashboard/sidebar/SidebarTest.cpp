/*
 * Tests the dashboard sidebar and its now-reading card against the coordinator's test doubles from
 * DashboardTestContext. The card's labels and buttons are found by object name and read while a
 * real reading session is driven. The setup warning follows the accessibility permission double,
 * and several states are saved as screenshots. NowReadingCardTest also covers the card's static
 * progress math and the idle hint for X11 and Wayland sessions, each with its own context. The
 * tests expect the card's timer to tick only while a reading is speaking or paused and the window
 * is visible.
 */
#include "dashboard/sidebar/Sidebar.h"

#include "dashboard/DashboardTestContext.h"
#include "dashboard/sidebar/NowReadingCard.h"
#include "dashboard/sidebar/SidebarNavigation.h"
#include "dashboard/sidebar/SidebarRow.h"
#include "ui/PlayingBars.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

using Content = NowReadingCard::Content;

// Several sentences, so a skip forward from the first sentence and a step back again both have a
// sentence to land on.
const std::u16string kFourSentences
    = u"One sentence here. Two sentences here. Three sentences here. Four sentences here.";

// The sidebar in a window of the dashboard's height, on the coordinator's doubles.
struct SidebarTest : ::testing::Test
{
    SidebarTest()
    {
        // The permission starts granted so the setup warning begins hidden.
        t.h.accessibilityPermission.setEnabled(true);
        window.resize(244, 760);
        // The light appearance is set before the sidebar is forced dark; the last test relies on
        // this to show the sidebar staying dark.
        Theme::setAppearance(&window, Appearance::Light);
        Theme::forceDark(&window);
        sidebar = new Sidebar(t.context(), &window);
        sidebar->resize(244, 760);
        window.show();
        // Delivers posted events, such as layout requests, before any test reads geometry or
        // labels.
        QCoreApplication::sendPostedEvents();
    }
    NowReadingCard* card() { return sidebar->card(); }
    // Looks up a child of the card, not of the whole sidebar, by object name.
    template <typename T> T* in(const char* name) { return card()->findChild<T*>(QString::fromLatin1(name)); }
    QString text(const char* name) { return in<QLabel>(name)->text(); }
    QAbstractButton* button(const char* name) { return in<QAbstractButton>(name); }
    SessionState::Kind kind() { return t.h.coordinator().state().kind(); }
    void startSpeaking()
    {
        readDirectly(t.h.coordinator(), kFourSentences);
        // Runs the harness clock forward until the session speaks; a session that never speaks
        // fails the assertion.
        ASSERT_TRUE(t.h.advanceUntil([this] { return kind() == SessionState::Kind::Speaking; }));
    }
    // Progress is read from the widget's accessible description, which the tests compare against
    // text such as "25 percent".
    QString progress() { return in<QWidget>("progressWidget")->accessibleDescription(); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void save(const QString& name)
    {
        // Flushes pending updates so the screenshot shows the current state, and creates the
        // folder if it is missing.
        QCoreApplication::sendPostedEvents();
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        EXPECT_TRUE(sidebar->grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/sidebar-") + name + ".png"));
    }

    DashboardTestContext t;
    QWidget window;
    Sidebar* sidebar = nullptr;
};

// progressFraction counts the current chunk as done, giving (index + 1) / count: chunk 0 of 4 is
// 0.25 and chunk 3 of 8 is 0.5. Preparing with no index gives 0, while speaking with no index
// gives 1. percent() truncates (2/3 gives 66) and caps at 100, as for chunk 5 of 4, whose fraction
// is 1.5.
TEST(NowReadingCardTest, ProgressFractionAndItsPercentage)
{
    const struct
    {
        SessionState state;
        std::optional<std::int64_t> index;
        std::int64_t count;
        double fraction;
        int percent;
    } cases[] = {
        { SessionState::preparing(), std::nullopt, 0, 0.0, 0 },
        { SessionState::speaking(), 0, 4, 0.25, 25 },
        { SessionState::speaking(), 3, 4, 1.0, 100 },
        { SessionState::speaking(), 3, 8, 0.5, 50 }, // more text appended: the bar falls back
        { SessionState::paused(), 1, 3, 2.0 / 3.0, 66 },
        { SessionState::speaking(), 5, 4, 1.5, 100 },
        { SessionState::speaking(), std::nullopt, 0, 1.0, 100 },
    };
    for (const auto& c : cases) {
        // A missing index prints as -1 in the trace.
        SCOPED_TRACE(c.state.statusText() + " " + std::to_string(c.index.value_or(-1)) + "/" + std::to_string(c.count));
        const double fraction = NowReadingCard::progressFraction(c.state, c.index, c.count);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
        EXPECT_EQ(NowReadingCard::percent(fraction), c.percent);
    }
}

TEST_F(SidebarTest, IdleCardNamesTheReadingKeyAndRunsNoTimer)
{
    EXPECT_EQ(card()->content(), Content::Idle);
    EXPECT_FALSE(card()->isTicking());
    EXPECT_EQ(text("idleTitleLabel"), QStringLiteral("Ready"));
    EXPECT_EQ(text("idleHintLabel"), QStringLiteral("Point at text, hold"));
    EXPECT_EQ(card()->findChild<QWidget*>(QStringLiteral("readingKeycap"))->accessibleName(), QStringLiteral("key `"));
    // With no hold key stored, the keycap names the chord instead of the backtick.
    t.h.settings().setHoldKey(std::nullopt);
    const QWidget* keycap = card()->findChild<QWidget*>(QStringLiteral("readingKeycap"));
    EXPECT_EQ(keycap->accessibleName(), QStringLiteral("key Shift+Super+R"));
    // A chord's keycap stays whole inside the narrow card, the hint wrapping beside it.
    QCoreApplication::sendPostedEvents();
    // The keycap's rectangle is mapped into card coordinates so it can be checked against the
    // card's own rect.
    const QRect keycapInCard(keycap->mapTo(card(), QPoint(0, 0)), keycap->size());
    EXPECT_TRUE(card()->rect().contains(keycapInCard))
        << "keycap at x " << keycapInCard.x() << ", width " << keycapInCard.width() << "; card width "
        << card()->width();
    save(QStringLiteral("idle"));
}

// A Wayland session shows the pointer only over X11 programs: the card says how the key reads there,
// and where no key reads, what does instead of a keycap.
TEST(NowReadingCardTest, TheIdleHintSaysHowTheKeyReadsInTheSession)
{
    // Each case builds its own context for the session kind and the portal's bindings, keyed by
    // the hotkey slot's number.
    const struct
    {
        const char* name;
        SessionKind session;
        std::map<std::uint32_t, std::string> bindings; // what the desktop's portal gave
        const char* hint;
        bool keycap;
    } cases[] = {
        { "X11", SessionKind::X11, {}, "Point at text, hold", true },
        { "Wayland, the portal's key", SessionKind::Wayland,
            { { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" } }, "Highlight or click into text, hold", true },
        { "Wayland, no key", SessionKind::Wayland, {},
            "Highlight or click into text, then choose \u201CRead Highlight\u2026\u201D in Sayloft's tray menu",
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardTestContext t(c.session, c.bindings);
        QWidget window;
        // The window owns the sidebar and deletes it when it goes out of scope at the end of each
        // pass.
        auto* sidebar = new Sidebar(t.context(), &window);
        const auto* hint = sidebar->card()->findChild<QLabel*>(QStringLiteral("idleHintLabel"));
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint));
        // isVisibleTo(card) checks the keycap's own visibility even though the window is never
        // shown.
        EXPECT_EQ(sidebar->card()->findChild<QWidget*>(QStringLiteral("readingKeycap"))->isVisibleTo(sidebar->card()),
            c.keycap);
    }
}

TEST_F(SidebarTest, CardButtonsPauseSkipAndStopTheRealSession)
{
    // The reading is started straight on the coordinator with no source entry, which the title and
    // subtitle below reflect.
    startSpeaking();
    EXPECT_EQ(card()->content(), Content::Active);
    EXPECT_TRUE(card()->isTicking());
    EXPECT_EQ(text("sourceTitleLabel"), QStringLiteral("Reading ")); // read straight on the session: no entry
    EXPECT_EQ(text("sourceSubtitleLabel"), QStringLiteral("From the mouse"));
    EXPECT_TRUE(in<PlayingBars>("playingBars")->isVisible());
    EXPECT_EQ(button("pauseButton")->toolTip(), QStringLiteral("Pause"));
    EXPECT_EQ(button("previousButton")->accessibleName(), QStringLiteral("Previous sentence"));
    EXPECT_EQ(button("previousButton")->size(), QSize(30, 30));
    const ReadingSession& session = t.h.coordinator().session();
    // Recomputes the expected percentage from the live session on each call, so it stays correct
    // after skips.
    const auto expected = [&] {
        return QString::number(NowReadingCard::percent(NowReadingCard::progressFraction(
                   t.h.coordinator().state(), session.currentChunkIndex(), session.chunkCountSoFar())))
            + QStringLiteral(" percent");
    };
    EXPECT_EQ(progress(), expected());
    save(QStringLiteral("speaking"));
    window.hide(); // a closed dashboard keeps no timer running
    EXPECT_FALSE(card()->isTicking());
    window.show();
    EXPECT_TRUE(card()->isTicking());

    // Pausing keeps the timer ticking, but it hides the playing bars and turns the pause button
    // into Resume.
    click("pauseButton");
    EXPECT_EQ(kind(), SessionState::Kind::Paused);
    EXPECT_EQ(text("sourceSubtitleLabel"), QStringLiteral("Paused"));
    EXPECT_FALSE(in<PlayingBars>("playingBars")->isVisible());
    EXPECT_EQ(button("pauseButton")->accessibleName(), QStringLiteral("Resume"));
    EXPECT_TRUE(card()->isTicking());
    save(QStringLiteral("paused"));

    // A skip announces nothing: the progress catches up on the next tick of the card's timer.
    const QString before = progress();
    click("nextButton");
    EXPECT_EQ(session.currentChunkIndex(), 1);
    EXPECT_EQ(kind(), SessionState::Kind::Speaking);
    // A small clock step lets the session move on; qWaitFor then runs the event loop for up to
    // 2000 ms until the card's timer has refreshed the progress.
    t.h.advance(0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress() == expected(); }, 2000));
    EXPECT_NE(progress(), before);

    // Back to the first sentence, then stop; stopping returns the card to idle with a Stopped
    // title and no timer.
    click("previousButton");
    EXPECT_EQ(session.currentChunkIndex(), 0);
    click("stopButton");
    EXPECT_EQ(kind(), SessionState::Kind::Stopped);
    EXPECT_EQ(card()->content(), Content::Idle);
    EXPECT_EQ(text("idleTitleLabel"), QStringLiteral("Stopped"));
    EXPECT_FALSE(card()->isTicking());
}

TEST_F(SidebarTest, FailedCardShowsTheErrorsMessage)
{
    ReadingSession& session = t.h.coordinator().session();
    // The value from beginPreparing() is passed to fail() to fail that same preparation; the short
    // advance lets the failure reach the card.
    session.fail(ReadingError::Kind::NoReadableTextNearCursor, session.beginPreparing());
    t.h.advance(0.01);
    EXPECT_EQ(card()->content(), Content::Failed);
    EXPECT_FALSE(card()->isTicking());
    EXPECT_EQ(text("errorLabel"), QStringLiteral("No readable text near cursor"));
    save(QStringLiteral("failed"));
}

TEST_F(SidebarTest, AQueueItemIsReadAsTheQueueFromAHighlight)
{
    // An unlistened queue item, so the queue row's count is 1 while it reads.
    t.h.coordinator().queue().add(QueueItem { "AAAAAAAA-0000-4000-8000-000000000001", CoordinatorHarness::kStartDate,
        u"Notes", u"com.example.Notes", u"Saved text that is read from the queue.", false });
    t.h.coordinator().playQueue();
    ASSERT_TRUE(t.h.advanceUntil([this] { return kind() == SessionState::Kind::Speaking; }));
    EXPECT_EQ(text("sourceTitleLabel"), QStringLiteral("Reading your queue"));
    EXPECT_EQ(text("sourceSubtitleLabel"), QStringLiteral("Your highlight"));
    EXPECT_EQ(sidebar->navigation()->row(DashboardNav::Page::Queue)->count(), 1);
}

TEST_F(SidebarTest, SetupWarningShowsWhileAccessibilityIsOffAndOpensTheGuide)
{
    EXPECT_FALSE(sidebar->setupWarning()->isVisible());
    t.h.accessibilityPermission.setEnabled(false);
    EXPECT_TRUE(sidebar->setupWarning()->isVisible()) << "the flag's announcement shows it at once";
    QTest::mouseClick(sidebar->setupWarning(), Qt::LeftButton, {}, QPoint(150, 10));
    // Clicking the warning asks for the setup guide once.
    EXPECT_EQ(t.setupRequests, 1);
    save(QStringLiteral("setup-warning"));

    // A repaint alone notices the flag, which the bus keeps current without being asked.
    t.h.accessibilityPermission.setEnabled(true);
    // grab() paints the sidebar, and the events processed after it let the repaint's fresh check
    // hide the warning.
    sidebar->grab();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sidebar->setupWarning()->isVisible());
    EXPECT_GE(t.h.accessibilityPermission.refreshCount(), 1); // asked afresh when shown

    // A poll tick asks again and shows the flag turned off elsewhere, with nothing else changing.
    const int asked = t.h.accessibilityPermission.refreshCount();
    t.h.accessibilityPermission.setEnabled(false);
    // pollTrust() stands in for a poll tick; it refreshes the permission once and shows the
    // warning again.
    sidebar->pollTrust();
    EXPECT_TRUE(sidebar->setupWarning()->isVisible());
    EXPECT_EQ(t.h.accessibilityPermission.refreshCount(), asked + 1);
}

TEST_F(SidebarTest, StaysDarkInTheLightAppearanceWithTheSelectedRowRaised)
{
    const QImage image = sidebar->grab().toImage();
    // (2, 2) lies on the sidebar's own background, which is dark ink even though the window's
    // appearance is light.
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), Theme::color(ThemeColor::Ink, Appearance::Dark).rgb());
    SidebarRow* home = sidebar->navigation()->row(DashboardNav::Page::Home);
    const QPoint inRow = home->mapTo(sidebar, QPoint(4, 16));
    // The test expects the Home row to carry the raised fill without any page being set.
    EXPECT_EQ(image.pixelColor(inRow).rgb(), Theme::color(ThemeColor::InkRaised, Appearance::Dark).rgb());
    EXPECT_EQ(home->width(), 224); // 244 less 10 on each side
}

} // namespace
} // namespace sayloft::test
