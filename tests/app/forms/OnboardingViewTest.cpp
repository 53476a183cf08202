/*
 * Tests the setup guide against a CoordinatorHarness of fakes. Each test sets the session, reading
 * route, permissions and keys on a harness before its start(), then builds an OnboardingView from
 * its settings and services. It then drives the view by poll(), clicks, key presses, accessibility
 * actions or settings changes. Results are read through child widgets found by object name, so
 * those names are part of what the view must keep. Several tests also grab the view and save PNG
 * screenshots under SAYLOFT_SCREENSHOTS_DIR.
 */
#include "forms/OnboardingView.h"

#include "common/WaylandGuide.h"
#include "coordinator/CoordinatorHarness.h"
#include "forms/SetupStepRow.h"
#include "settings/ReadingSettings.h"
#include "ui/Keycap.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Shares one started harness across a test and counts how often the guide calls its done callback.
class OnboardingViewTest : public ::testing::Test
{
protected:
    // The harness starts here, so its coordinator and ports are ready before any makeView call.
    OnboardingViewTest() { h.start(); }

    std::unique_ptr<OnboardingView> makeView()
    {
        // The returned view belongs to the test; its done callback bumps doneCalls so tests can
        // count completions.
        return std::make_unique<OnboardingView>(
            h.settings(), OnboardingView::servicesOf(h.coordinator(), h.ports()), [this] { ++doneCalls; });
    }
    // Owned by `window`.
    OnboardingView* makeView(QWidget& window)
    {
        // The window is the parent and deletes the view with itself, so the caller must not delete
        // it.
        return new OnboardingView(
            h.settings(), OnboardingView::servicesOf(h.coordinator(), h.ports()), [this] { ++doneCalls; }, &window);
    }

    static SetupStepRow* row(OnboardingView& view, const char* name)
    {
        // Returns null when no row has that name, which callers check before use.
        return view.findChild<SetupStepRow*>(QString::fromLatin1(name));
    }
    static QPushButton* finishButton(OnboardingView& view)
    {
        return view.findChild<QPushButton*>(QStringLiteral("finishButton"));
    }

    test::CoordinatorHarness h;
    int doneCalls = 0;
};

// Whether every shown part of the guide lies inside it and inside its own column: nothing of the
// ink column runs under the paper column, nothing is cut at the bottom.
void expectEverythingFits(QWidget& view)
{
    // Every check below measures against the ink column, so a guide without one fails here first.
    const auto* ink = view.findChild<QWidget*>(QStringLiteral("inkColumn"));
    ASSERT_TRUE(ink);
    for (QWidget* part : view.findChildren<QWidget*>()) {
        // Only visible labels and buttons are measured; layout containers and hidden parts are
        // skipped.
        if (!part->isVisibleTo(&view) || (!qobject_cast<QLabel*>(part) && !qobject_cast<QPushButton*>(part)))
            continue;
        // The part's rectangle in the view's own coordinates, found by mapping its top-left
        // corner.
        const QRect place(part->mapTo(&view, QPoint(0, 0)), part->size());
        SCOPED_TRACE(part->objectName().toStdString() + " " + std::to_string(place.x()) + ","
            + std::to_string(place.y()) + " " + std::to_string(place.width()) + "x" + std::to_string(place.height()));
        EXPECT_TRUE(view.rect().contains(place));
        const bool inInk = ink->isAncestorOf(part);
        if (inInk) {
            // Parts in the ink column must end at or before kInkColumnWidth, and all others must
            // start at or after it.
            EXPECT_LE(place.right(), OnboardingView::kInkColumnWidth);
        } else {
            EXPECT_GE(place.left(), OnboardingView::kInkColumnWidth);
        }
        if (auto* label = qobject_cast<QLabel*>(part); label && label->wordWrap()) {
            // A wrapping label given less height than it needs at its width would have its last
            // lines clipped.
            EXPECT_GE(place.height(), label->heightForWidth(place.width())) << "cut short";
        }
    }
}

// A Wayland session's guide says, beside the steps, what reading does on its route and where its
// desktop binds the key (sway's two lines with the copy button); an X11 session's says nothing. The
// guide is as tall as that needs, in the test's fonts and in a desktop's larger ones.
TEST_F(OnboardingViewTest, SaysWhatReadingDoesInAWaylandSessionAndFitsItsTexts)
{
    auto x11 = makeView();
    // An X11 session gets no Wayland guide label, and the guide keeps its fixed height kHeight.
    EXPECT_FALSE(x11->findChild<QLabel*>(QStringLiteral("waylandGuideLabel")));
    EXPECT_EQ(x11->height(), OnboardingView::kHeight);

    const struct
    {
        const char* name;
        DesktopKind desktop;
        ReadingRoute route;
        bool compositorScreen;
        const char* picture;
    } cases[] = {
        { "GNOME, screen cast", DesktopKind::Gnome, ReadingRoute::ScreenCast, false, "setup-guide-gnome" },
        { "GNOME, focused text", DesktopKind::Gnome, ReadingRoute::Focus, false, "setup-guide-gnome-focus" },
        { "sway", DesktopKind::Sway, ReadingRoute::ScreenCast, true, "setup-guide-sway" },
    };
    // Saved so each pass can restore the application font. Without this, a larger font would carry
    // into later passes.
    const QFont original = QApplication::font();
    // The test's own font, GNOME's default (Cantarell 11), and a larger one.
    const struct
    {
        const char* family;
        int points;
        const char* suffix;
    } fonts[] = { { nullptr, 0, "" }, { "Cantarell", 11, "-cantarell" }, { "DejaVu Sans", 15, "-large-font" } };
    // Each of the three desktops is checked in each of the three fonts, so nine views and nine
    // screenshots.
    for (const auto& c : cases) {
        for (const auto& font : fonts) {
            SCOPED_TRACE(std::string(c.name) + font.suffix);
            // A null family keeps the test's own font untouched.
            if (font.family)
                QApplication::setFont(QFont(QString::fromLatin1(font.family), font.points));
            // Each pass uses a fresh harness, so its session fields are all set before start()
            // reads them.
            test::CoordinatorHarness wayland;
            wayland.session = SessionKind::Wayland;
            wayland.desktop = c.desktop;
            wayland.route = c.route;
            wayland.compositorScreen = c.compositorScreen;
            wayland.start();
            auto services = OnboardingView::servicesOf(wayland.coordinator(), wayland.ports());
            // A fixed program path makes the expected guide paragraph and sway bindings
            // predictable.
            services.programPath = QStringLiteral("/usr/bin/sayloft");
            OnboardingView view(wayland.settings(), services, [] {});
            const ReadingContext& context = wayland.coordinator().keyNames().context();
            const auto* label = view.findChild<QLabel*>(QStringLiteral("waylandGuideLabel"));
            ASSERT_TRUE(label);
            // The label shows exactly the WaylandGuide paragraphs for this coordinator's reading
            // context, with the read command built from the program path.
            EXPECT_EQ(label->text(), WaylandGuide::paragraphs(context, QStringLiteral("/usr/bin/sayloft --read")));
            const auto* lines = view.findChild<QLabel*>(QStringLiteral("swayBindingsLabel"));
            // Only the sway desktop gets the bindings label.
            EXPECT_EQ(bool(lines), c.desktop == DesktopKind::Sway);
            if (lines) {
                EXPECT_EQ(lines->text(),
                    QStringLiteral("bindsym --no-repeat grave exec /usr/bin/sayloft --read-press\n"
                                   "bindsym --release grave exec /usr/bin/sayloft --read-release"));
            }
            // The view may grow past kHeight to fit larger texts but not shrink below it.
            EXPECT_GE(view.height(), OnboardingView::kHeight);
            view.show();
            expectEverythingFits(view);
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
            // One screenshot per desktop and font, for example "setup-guide-sway-large-font.png".
            EXPECT_TRUE(view.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/%1%2.png")
                                             .arg(QString::fromLatin1(c.picture), QString::fromLatin1(font.suffix))));
            QApplication::setFont(original);
        }
    }
}

// The guide's lead and practice lines and its paragraph say how reading starts on the route: at the
// pointer on X11 and where the desktop shows the pointer; from the focused text elsewhere, whose
// paragraph then takes a click and keeps a text cursor. The lead counts only the steps still to do.
TEST_F(OnboardingViewTest, TheLeadAndThePracticeLineSayHowReadingStartsOnTheRoute)
{
    const struct
    {
        SessionKind session;
        ReadingRoute route;
        QString lead;
        QString practice;
        bool paragraphTakesFocus;
        QString paragraphStart;
        QString accessibility;
        // Defaults to true, so only the last case lists it.
        bool portalKey = true; // the desktop's portal gave the reading key; else no key reads
    } cases[] = {
        { SessionKind::X11, ReadingRoute::Pointer, QStringLiteral("Point at words and hold one key. One quick step first."),
            QStringLiteral("Point at the paragraph below and hold"), false,
            QStringLiteral("This is a paragraph to practise on. Point anywhere in it"),
            QStringLiteral("Required. Lets Sayloft read the text under your pointer and what you highlight.") },
        { SessionKind::Wayland, ReadingRoute::ScreenCast,
            QStringLiteral("Point at words and hold one key. One quick step first."),
            QStringLiteral("Point at the paragraph below and hold"), false,
            QStringLiteral("This is a paragraph to practise on. Point anywhere in it"),
            QStringLiteral("Required. Lets Sayloft read the text under your pointer and what you highlight.") },
        { SessionKind::Wayland, ReadingRoute::Focus,
            QStringLiteral("Highlight words or click into them, and hold one key. One quick step first."),
            QStringLiteral("Highlight or click into the paragraph below and hold"), true,
            QStringLiteral("This is a paragraph to practise on. Click anywhere in it"),
            QStringLiteral("Required. Lets Sayloft read the text you work in and what you highlight.") },
        { SessionKind::Wayland, ReadingRoute::Focus,
            QStringLiteral("Highlight words or click into them, and Sayloft reads them aloud. One quick step first."),
            QStringLiteral(
                "Highlight or click into the paragraph below, then choose \u201CRead Highlight\u2026\u201D in "
                "Sayloft's tray menu"),
            true,
            QStringLiteral("This is a paragraph to practise on. Click anywhere in it and choose \u201CRead "
                           "Highlight\u2026\u201D in Sayloft's tray menu."),
            QStringLiteral("Required. Lets Sayloft read the text you work in and what you highlight."), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.route)) + (c.portalKey ? "" : ", no key"));
        test::CoordinatorHarness harness;
        harness.session = c.session;
        harness.route = c.route;
        // Accessibility starts off so the lead still counts the one step left to do.
        harness.accessibilityPermission.setEnabled(false);
        if (c.session == SessionKind::Wayland && c.portalKey)
            harness.hotkeys.setBindings({ { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" } });
        harness.start();
        OnboardingView view(
            harness.settings(), OnboardingView::servicesOf(harness.coordinator(), harness.ports()), [] {});
        const auto* lead = view.findChild<QLabel*>(QStringLiteral("leadLabel"));
        const auto* practice = view.findChild<QLabel*>(QStringLiteral("practiceLabel"));
        const auto* paragraph = view.findChild<QTextEdit*>(QStringLiteral("practiceTextEdit"));
        ASSERT_TRUE(lead && practice && paragraph);
        EXPECT_EQ(lead->text(), c.lead);
        EXPECT_EQ(practice->text(), c.practice);
        EXPECT_TRUE(paragraph->toPlainText().startsWith(c.paragraphStart)) << paragraph->toPlainText().toStdString();
        const auto* accessibility = view.findChild<SetupStepRow*>(QStringLiteral("accessibilityStepRow"));
        ASSERT_TRUE(accessibility);
        EXPECT_EQ(accessibility->detail(), c.accessibility);
        // Only on the focus route does the paragraph take focus and keyboard selection, so a click
        // can leave a text cursor in it.
        EXPECT_EQ(paragraph->focusPolicy() != Qt::NoFocus, c.paragraphTakesFocus);
        EXPECT_EQ(bool(paragraph->textInteractionFlags() & Qt::TextSelectableByKeyboard), c.paragraphTakesFocus);
        // With accessibility on, no step is left: the lead says how to read and no more.
        harness.accessibilityPermission.setEnabled(true);
        // poll() reads the new flag at once instead of waiting for the timer.
        view.poll();
        // For example, "Point at words and hold one key. One quick step first." becomes "Point at
        // words and hold one key."
        EXPECT_EQ(lead->text(), QString(c.lead).remove(QStringLiteral(" One quick step first.")));
        // The longer line still leaves the reading key's cap whole, inside the paper column.
        view.show();
        const auto* keycap = view.findChild<QWidget*>(QStringLiteral("readingKeycap"));
        ASSERT_TRUE(keycap);
        EXPECT_EQ(keycap->isVisible(), c.portalKey) << "a keycap only where a key reads";
        // Without a reading key, the paragraph must not tell the user to hold one.
        EXPECT_FALSE(!c.portalKey && paragraph->toPlainText().contains(QStringLiteral("hold")));
        if (c.portalKey) {
            // The keycap's right edge, mapped into the view, must stay within the view's width.
            EXPECT_LE(keycap->mapTo(&view, QPoint(keycap->width(), 0)).x(), view.width());
            // The practice line gets at least its preferred width, so it stays on one line beside
            // the keycap.
            EXPECT_GE(practice->width(), practice->sizeHint().width());
        } else {
            // Without a keycap the practice line may wrap, but its right edge must still stay
            // inside the view.
            EXPECT_LE(practice->mapTo(&view, QPoint(practice->width(), 0)).x(), view.width())
                << "wrapped in its column";
        }
        expectEverythingFits(view);
    }
}

// The screen-capture step says what is so on this desktop and offers nothing to grant: the X
// server shows the screen (or, without a display, nothing), a compositor like sway shows it without
// asking, and a desktop with a screen-sharing portal asks when a reading needs it, is done once the
// desktop keeps the user's yes, and says "Not allowed" once the user refused its question (or left
// it unanswered), as the settings and the tray do.
TEST_F(OnboardingViewTest, TheScreenStepSaysWhatThisDesktopDoes)
{
    const struct
    {
        const char* name;
        SessionKind session;
        ReadingRoute route;
        bool compositorScreen;
        bool captureWorks;
        const char* state;
        bool done;
        const char* detailPart;
        bool consentKept = false;
        bool refused = false;
    } cases[] = {
        { "X11", SessionKind::X11, ReadingRoute::Pointer, false, true, "Available", true, "One still image" },
        { "X11 without a display", SessionKind::X11, ReadingRoute::Pointer, false, false, "Not available", false,
            "shows Sayloft nothing of the screen" },
        { "screen cast", SessionKind::Wayland, ReadingRoute::ScreenCast, false, true, "Asked by the desktop", false,
            "once the desktop has asked you" },
        { "screen cast, the desktop's yes kept", SessionKind::Wayland, ReadingRoute::ScreenCast, false, true, "Allowed",
            true, "You let the desktop share the screen", true },
        { "screen cast, the desktop's question refused", SessionKind::Wayland, ReadingRoute::ScreenCast, false, true,
            "Not allowed", false, "readings take the focused text until it is asked again", false, true },
        { "sway, a question refused elsewhere", SessionKind::Wayland, ReadingRoute::ScreenCast, true, true,
            "Available", true, "without asking", false, true },
        { "sway", SessionKind::Wayland, ReadingRoute::ScreenCast, true, true, "Available", true, "without asking" },
        { "focused text", SessionKind::Wayland, ReadingRoute::Focus, false, true, "Asked by the desktop", false,
            "the desktop asks you" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CoordinatorHarness harness;
        harness.session = c.session;
        harness.route = c.route;
        harness.compositorScreen = c.compositorScreen;
        // captureWorks sets whether capture succeeds; only the X11 case without a display turns it
        // off.
        harness.capture.setCapturePermission(c.captureWorks);
        harness.capture.setConsentKept(c.consentKept);
        harness.start();
        bool refused = c.refused;
        OnboardingView::Services services = OnboardingView::servicesOf(harness.coordinator(), harness.ports());
        // The refusal is read through a lambda over a local, so the test can flip it later and see
        // the next poll follow.
        services.screenSharingRefused = [&refused] { return refused; };
        OnboardingView view(harness.settings(), std::move(services), [] {});
        auto* screen = row(view, "screenRecordingStepRow");
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->stateText(), QString::fromUtf8(c.state));
        EXPECT_EQ(screen->isGranted(), c.done);
        // No case offers an action, because this step has nothing for the user to grant.
        EXPECT_FALSE(screen->offersAction());
        EXPECT_TRUE(screen->detail().contains(QString::fromUtf8(c.detailPart))) << screen->detail().toStdString();
        // On the screen-cast route the detail does not mention a still image.
        EXPECT_FALSE(c.route == ReadingRoute::ScreenCast && screen->detail().contains(QStringLiteral("still image")));
        // The refused portal case is saved as a screenshot; the sway case with a refusal is
        // excluded.
        if (c.refused && !c.compositorScreen) {
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
            EXPECT_TRUE(view.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/setup-guide-screen-refused.png")));
        }
        // Only portal screen-cast cases without a kept yes test the later ticks; sway and
        // kept-consent cases are already settled.
        if (c.route == ReadingRoute::ScreenCast && !c.compositorScreen && !c.consentKept) {
            // The first reading's answer while the guide is open shows at the next tick: a no...
            if (!refused) {
                // Here the refusal arrives after the view was built, so only the next poll can
                // show it.
                refused = true;
                view.poll();
                EXPECT_EQ(screen->stateText(), QStringLiteral("Not allowed"));
                EXPECT_FALSE(screen->isGranted());
                EXPECT_FALSE(screen->offersAction());
            }
            // ...and the yes the desktop keeps once the settings asked again.
            refused = false;
            // A kept yes outweighs nothing else now, as refused was cleared just above.
            harness.capture.setConsentKept(true);
            view.poll();
            EXPECT_EQ(screen->stateText(), QStringLiteral("Allowed"));
            EXPECT_TRUE(screen->isGranted());
        }
    }
}

TEST_F(OnboardingViewTest, ATickFlipsEachFlagTheRowsAndTheButton)
{
    h.accessibilityPermission.setEnabled(false);
    // Capture works at first, so the view opens with the screen step done and only accessibility
    // left.
    h.capture.setCapturePermission(true);
    auto view = makeView();
    auto* accessibility = row(*view, "accessibilityStepRow");
    auto* screen = row(*view, "screenRecordingStepRow");
    auto* hint = view->findChild<QLabel*>(QStringLiteral("footerHintLabel"));
    ASSERT_TRUE(accessibility && screen && hint && finishButton(*view));
    // The view re-checks both flags on this timer once a second; the test calls poll() directly
    // instead of waiting.
    EXPECT_EQ(view->findChild<QTimer*>(QStringLiteral("pollTimer"))->interval(), 1000);

    const struct
    {
        bool accessibility;
        bool screen;
    } ticks[] = { { false, true }, { true, true }, { true, false }, { false, false } };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(std::to_string(tick.accessibility) + std::to_string(tick.screen));
        h.accessibilityPermission.setEnabled(tick.accessibility);
        h.capture.setCapturePermission(tick.screen);
        view->poll();
        EXPECT_EQ(view->isAccessibilityAllowed(), tick.accessibility);
        EXPECT_EQ(view->isScreenRecordingAllowed(), tick.screen);
        EXPECT_EQ(accessibility->isGranted(), tick.accessibility);
        EXPECT_EQ(screen->isGranted(), tick.screen);
        EXPECT_EQ(screen->stateText(), tick.screen ? "Available" : "Not available");
        // The Allow button shows only while accessibility is off.
        EXPECT_EQ(accessibility->findChild<QPushButton*>(QStringLiteral("allowButton"))->isVisibleTo(view.get()),
            !tick.accessibility);
        EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("allowButton"))->isVisibleTo(view.get()))
            << "nothing to grant";
        // The footer hint follows the accessibility flag alone; the screen flag does not change
        // it.
        EXPECT_EQ(hint->isVisibleTo(view.get()), !tick.accessibility);
        // The button label depends only on accessibility, not on screen capture.
        EXPECT_EQ(finishButton(*view)->text(), tick.accessibility ? "Start listening" : "Finish later");
    }
    // At least one bus ask per tick. Asks made outside the ticks may raise the count further, so
    // it is a lower bound.
    EXPECT_GE(h.accessibilityPermission.refreshCount(), 4) << "every tick asks the bus again, without waiting";
    // Polling alone never finishes the guide.
    EXPECT_EQ(doneCalls, 0);
}

TEST_F(OnboardingViewTest, EachStepRowIsOneAccessibleElementValuedByItsState)
{
    auto view = makeView();
    auto* accessibility = row(*view, "accessibilityStepRow");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(accessibility);
    ASSERT_TRUE(element);
    // Folding the children into the row lets a screen reader read one element with the state as
    // its value.
    EXPECT_EQ(element->childCount(), 0) << "badge, texts and button fold into the row";
    EXPECT_EQ(element->text(QAccessible::Name), "Turn On Accessibility");
    EXPECT_EQ(element->text(QAccessible::Value), "Off");
    ASSERT_TRUE(element->actionInterface());
    // The row's press action does what the Allow button does: it prompts once.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);

    h.accessibilityPermission.setEnabled(true);
    view->poll();
    EXPECT_EQ(element->text(QAccessible::Value), "On");
    // Once accessibility is on, the row offers no action to press.
    EXPECT_TRUE(element->actionInterface()->actionNames().isEmpty());
}

TEST_F(OnboardingViewTest, AllowAsksAndOpensTheSettingsOnlyWhileStillOff)
{
    auto view = makeView();
    auto* allow = row(*view, "accessibilityStepRow")->findChild<QPushButton*>(QStringLiteral("allowButton"));

    // A declined prompt leaves the flag off, so the view opens gnome-control-center for the user
    // to turn it on there.
    h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Decline);
    allow->click();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);
    ASSERT_EQ(h.workspace.programStarts().size(), 1);
    EXPECT_EQ(h.workspace.programStarts().front().program, "gnome-control-center");

    h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Allow);
    // An allowed prompt turns the flag on, so nothing more is opened.
    allow->click();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 2);
    EXPECT_EQ(h.workspace.programStarts().size(), 1) << "turned on: nothing more to open";
    EXPECT_TRUE(view->isAccessibilityAllowed()) << "shown from the flag's announcement, not the request";
}

TEST_F(OnboardingViewTest, ReturnCallsDoneOnceWhateverTheLabelAndClosingCallsNothing)
{
    // Runs with accessibility off and on, when the finish button reads "Finish later" and "Start
    // listening".
    for (const bool allowed : { false, true }) {
        SCOPED_TRACE(allowed);
        doneCalls = 0;
        h.accessibilityPermission.setEnabled(allowed);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // No margins, so the view fills the window.
        layout->setContentsMargins(0, 0, 0, 0);
        OnboardingView* view = makeView(window);
        layout->addWidget(view);
        window.show();
        QApplication::setActiveWindow(&window);
        // The window must be active for the Return key click to reach the view.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(doneCalls, 1);
        // Closing after Return checks that the window's close adds no second done call.
        window.close();
        EXPECT_EQ(doneCalls, 1) << "closing the window records nothing";
    }
}

// Over every preset: the hold key's display up to its first space, else the read shortcut's whole
// display, changing on the open guide at once.
TEST_F(OnboardingViewTest, TheKeycapFollowsEveryPresetAtOnce)
{
    auto view = makeView();
    auto* keycap = view->findChild<Keycap*>(QStringLiteral("readingKeycap"));
    ASSERT_TRUE(keycap);
    // Before any settings change the cap shows the default hold key, "`".
    EXPECT_EQ(keycap->text(), "`") << "the default hold key";

    const char* holdLabels[] = { "`", "§", "F6" };
    // Checking the size stops a new hold preset from going untested.
    ASSERT_EQ(HotkeyCombo::holdKeyPresets().size(), std::size(holdLabels));
    for (std::size_t i = 0; i < std::size(holdLabels); ++i) {
        SCOPED_TRACE(HotkeyCombo::holdKeyPresets()[i].display);
        h.settings().setHoldKey(HotkeyCombo::holdKeyPresets()[i]);
        // The cap changes as soon as the setting is written, with no poll.
        EXPECT_EQ(keycap->text(), QString::fromUtf8(holdLabels[i]));
    }
    // With no hold key set, the cap falls back to the read shortcut's full display.
    h.settings().setHoldKey(std::nullopt);
    // Read shortcut displays contain no space, so each whole display shows.
    const char* readLabels[] = { "Shift+Super+R", "Ctrl+Alt+R", "Ctrl+Alt+Space", "Alt+Super+R", "Ctrl+Shift+R", "F5" };
    ASSERT_EQ(HotkeyCombo::readPresets().size(), std::size(readLabels));
    for (std::size_t i = 0; i < std::size(readLabels); ++i) {
        SCOPED_TRACE(readLabels[i]);
        h.settings().setReadHotkey(HotkeyCombo::readPresets()[i]);
        EXPECT_EQ(keycap->text(), QString::fromUtf8(readLabels[i]));
    }
}

// The guide names the reading key by the symbol the keyboard's layout gives it, renamed at once
// when the layout changes.
TEST_F(OnboardingViewTest, TheKeycapShowsTheLayoutsSymbol)
{
    h.hotkeys.setKeyLabels({ { 50, "^" } });
    // Labels are set and announced before the view is built, so its first cap already uses the
    // layout's symbol.
    h.hotkeys.changeKeyboard();
    auto view = makeView();
    auto* keycap = view->findChild<Keycap*>(QStringLiteral("readingKeycap"));
    ASSERT_TRUE(keycap);
    EXPECT_EQ(keycap->text(), "^");
    h.hotkeys.setKeyLabels({ { 50, "²" } });
    // Announcing a new layout while the view is open renames the cap with no poll.
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(keycap->text(), "²");
}

TEST_F(OnboardingViewTest, PlayItReadsThePracticeParagraphWithoutAnyPermission)
{
    h.accessibilityPermission.setEnabled(false);
    h.capture.setCapturePermission(false);
    auto view = makeView();
    view->findChild<QPushButton*>(QStringLiteral("playButton"))->click();
    // Moves the harness clock half a second on so the reading has started and rendered its text.
    h.advance(0.5);
    const auto rendered = h.renderedTexts();
    ASSERT_FALSE(rendered.empty());
    // rfind at position 0 returns 0 only if the first rendered text begins with the paragraph.
    EXPECT_EQ(rendered.front().rfind("This is a paragraph to practise on.", 0), 0u);
}

// The reading key asks the accessibility layer what lies under the pointer. Anywhere on the
// practice card, its padding included, that is the paragraph's text view: a point on the card
// beside the text would find no text under it and have the window's whole image read instead,
// lines of the other steps and all.
TEST_F(OnboardingViewTest, ThePracticeParagraphFillsItsCard)
{
    auto view = makeView();
    // Lays the view out as if shown, without putting a window on screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(OnboardingView::kWidth, OnboardingView::kHeight);
    view->show();
    // Forces the layout now so the card's geometry is valid before childAt probes it.
    view->layout()->activate();
    auto* card = view->findChild<QWidget*>(QStringLiteral("practiceCard"));
    auto* paragraph = view->findChild<QTextEdit*>(QStringLiteral("practiceTextEdit"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(paragraph, nullptr);
    // The 3-pixel inset keeps probes off the border and its rounded corners.
    const QRect inside = card->rect().adjusted(3, 3, -3, -3); // within the border and its rounding
    const struct
    {
        const char* where;
        QPoint point;
    } cases[] = {
        { "top left", inside.topLeft() },
        { "top right", inside.topRight() },
        { "left of the first line", QPoint(inside.left(), inside.top() + 20) },
        { "below the last line", QPoint(inside.center().x(), inside.bottom()) },
        { "bottom right", inside.bottomRight() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // childAt returns the deepest child at the point, so a hit on the text edit's viewport
        // counts through isAncestorOf.
        const QWidget* hit = card->childAt(c.point);
        EXPECT_TRUE(hit == paragraph || (hit && paragraph->isAncestorOf(hit)))
            << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    }
    // The text keeps its place inside the card.
    const QRect text = paragraph->cursorRect(QTextCursor(paragraph->document()));
    // The text's start sits at least 16 pixels in from the card's left edge, so the paragraph
    // fills the card without its text touching the edge.
    EXPECT_GE(paragraph->mapTo(card, text.topLeft()).x(), 16);
}

TEST_F(OnboardingViewTest, SnapshotsLightAndDark)
{
    // Accessibility is off, so the snapshots show the step still to do.
    h.accessibilityPermission.setEnabled(false);
    for (const auto appearance : { Appearance::Light, Appearance::Dark }) {
        const bool dark = appearance == Appearance::Dark;
        SCOPED_TRACE(dark);
        auto view = makeView();
        // Appearance is set per view before it is shown, so each grab uses that palette.
        Theme::setAppearance(view.get(), appearance);
        view->show();
        const QImage image = view->grab().toImage();
        // The guide grabs at width 760 and height kHeight.
        EXPECT_EQ(image.size(), QSize(760, OnboardingView::kHeight));
        // Pixel x=10 lies in the ink column; x=270 and x=750 lie in the paper column, near the top
        // and near the bottom.
        EXPECT_EQ(image.pixelColor(10, 500), Theme::color(ThemeColor::Ink, appearance)) << "ink column";
        EXPECT_EQ(image.pixelColor(270, 10), Theme::color(ThemeColor::Paper, appearance)) << "paper column";
        EXPECT_EQ(image.pixelColor(750, 530), Theme::color(ThemeColor::Paper, appearance));
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        EXPECT_TRUE(image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/setup-guide-%1.png")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

} // namespace
} // namespace sayloft
