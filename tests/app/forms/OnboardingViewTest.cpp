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

class OnboardingViewTest : public ::testing::Test
{
protected:
    OnboardingViewTest() { h.start(); }

    std::unique_ptr<OnboardingView> makeView()
    {
        return std::make_unique<OnboardingView>(
            h.settings(), OnboardingView::servicesOf(h.coordinator(), h.ports()), [this] { ++doneCalls; });
    }
    // Owned by `window`.
    OnboardingView* makeView(QWidget& window)
    {
        return new OnboardingView(
            h.settings(), OnboardingView::servicesOf(h.coordinator(), h.ports()), [this] { ++doneCalls; }, &window);
    }

    static SetupStepRow* row(OnboardingView& view, const char* name)
    {
        return view.findChild<SetupStepRow*>(QString::fromLatin1(name));
    }
    static QPushButton* finishButton(OnboardingView& view)
    {
        return view.findChild<QPushButton*>(QStringLiteral("finishButton"));
    }

    test::CoordinatorHarness h;
    int doneCalls = 0;
};

// A Wayland session's guide says what reading does there, where its desktop binds the command and
// how to read at the pointer again, and is tall enough to show it; an X11 session's says nothing.
TEST_F(OnboardingViewTest, SaysWhatReadingDoesInAWaylandSession)
{
    auto x11 = makeView();
    EXPECT_FALSE(x11->findChild<QLabel*>(QStringLiteral("waylandGuideLabel")));
    EXPECT_EQ(x11->height(), OnboardingView::kHeight);

    test::CoordinatorHarness wayland;
    wayland.session = SessionKind::Wayland;
    wayland.desktop = DesktopKind::Gnome;
    wayland.start();
    OnboardingView view(wayland.settings(), OnboardingView::servicesOf(wayland.coordinator(), wayland.ports()), [] {});
    const auto* label = view.findChild<QLabel*>(QStringLiteral("waylandGuideLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), WaylandGuide::paragraphs(DesktopKind::Gnome));
    EXPECT_EQ(view.height(), OnboardingView::kHeight + OnboardingView::kWaylandExtraHeight);
}

// The guide's lead and practice lines and its paragraph say how reading starts: at the pointer on
// X11; in a Wayland session from the focused text, whose paragraph then takes a click and keeps a
// text cursor.
TEST_F(OnboardingViewTest, TheLeadAndThePracticeLineSayHowReadingStartsInTheSession)
{
    const struct
    {
        SessionKind session;
        QString lead;
        QString practice;
        bool paragraphTakesFocus;
        QString paragraphStart;
        QString accessibility;
        bool portalKey = true; // the desktop's portal gave the reading key; else no key reads
    } cases[] = {
        { SessionKind::X11, QStringLiteral("Point at words and hold one key. Two quick steps first."),
            QStringLiteral("Point at the paragraph below and hold"), false,
            QStringLiteral("This is a paragraph to practise on. Point anywhere in it"),
            QStringLiteral("Required. Lets the app read the text under your pointer and what you highlight.") },
        { SessionKind::Wayland,
            QStringLiteral("Highlight words or click into them, and hold one key. Two quick steps first."),
            QStringLiteral("Highlight or click into the paragraph below and hold"), true,
            QStringLiteral("This is a paragraph to practise on. Click anywhere in it"),
            QStringLiteral("Required. Lets the app read the text you work in and what you highlight.") },
        { SessionKind::Wayland,
            QStringLiteral("Highlight words or click into them, and Sayloft reads them aloud. Two quick steps first."),
            QStringLiteral(
                "Highlight or click into the paragraph below, then choose \u201CRead Highlight\u2026\u201D in "
                "Sayloft's tray menu"),
            true,
            QStringLiteral("This is a paragraph to practise on. Click anywhere in it and choose \u201CRead "
                           "Highlight\u2026\u201D in Sayloft's tray menu."),
            QStringLiteral("Required. Lets the app read the text you work in and what you highlight."), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session == SessionKind::Wayland ? (c.portalKey ? "Wayland" : "Wayland, no key") : "X11");
        test::CoordinatorHarness harness;
        harness.session = c.session;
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
        EXPECT_EQ(paragraph->focusPolicy() != Qt::NoFocus, c.paragraphTakesFocus);
        EXPECT_EQ(bool(paragraph->textInteractionFlags() & Qt::TextSelectableByKeyboard), c.paragraphTakesFocus);
        // The longer line still leaves the reading key's cap whole, inside the paper column.
        view.show();
        const auto* keycap = view.findChild<QWidget*>(QStringLiteral("readingKeycap"));
        ASSERT_TRUE(keycap);
        EXPECT_EQ(keycap->isVisible(), c.portalKey) << "a keycap only where a key reads";
        EXPECT_FALSE(!c.portalKey && paragraph->toPlainText().contains(QStringLiteral("hold")));
        if (c.portalKey) {
            EXPECT_LE(keycap->mapTo(&view, QPoint(keycap->width(), 0)).x(), view.width());
            EXPECT_GE(practice->width(), practice->sizeHint().width());
        } else {
            EXPECT_LE(practice->mapTo(&view, QPoint(practice->width(), 0)).x(), view.width())
                << "wrapped in its column";
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
            EXPECT_TRUE(view.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/setup-guide-wayland-no-key.png")));
        }
        if (c.session == SessionKind::Wayland && c.portalKey) {
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
            EXPECT_TRUE(view.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/setup-guide-wayland.png")));
        }
    }
}

TEST_F(OnboardingViewTest, ATickFlipsEachFlagTheRowsAndTheButton)
{
    h.accessibilityPermission.setEnabled(false);
    h.capture.setCapturePermission(true);
    auto view = makeView();
    auto* accessibility = row(*view, "accessibilityStepRow");
    auto* screen = row(*view, "screenRecordingStepRow");
    auto* hint = view->findChild<QLabel*>(QStringLiteral("footerHintLabel"));
    ASSERT_TRUE(accessibility && screen && hint && finishButton(*view));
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
        EXPECT_EQ(accessibility->findChild<QPushButton*>(QStringLiteral("allowButton"))->isVisibleTo(view.get()),
            !tick.accessibility);
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("allowedLabel"))->isVisibleTo(view.get()), tick.screen);
        EXPECT_EQ(hint->isVisibleTo(view.get()), !tick.accessibility);
        EXPECT_EQ(finishButton(*view)->text(), tick.accessibility ? "Start listening" : "Finish later");
    }
    EXPECT_GE(h.accessibilityPermission.refreshCount(), 4) << "every tick asks the bus again, without waiting";
    EXPECT_EQ(doneCalls, 0);
}

TEST_F(OnboardingViewTest, EachStepRowIsOneAccessibleElementValuedByItsState)
{
    auto view = makeView();
    auto* accessibility = row(*view, "accessibilityStepRow");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(accessibility);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->childCount(), 0) << "badge, texts and button fold into the row";
    EXPECT_EQ(element->text(QAccessible::Name), "Allow Accessibility");
    EXPECT_EQ(element->text(QAccessible::Value), "Not allowed");
    ASSERT_TRUE(element->actionInterface());
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);

    h.accessibilityPermission.setEnabled(true);
    view->poll();
    EXPECT_EQ(element->text(QAccessible::Value), "Allowed");
    EXPECT_TRUE(element->actionInterface()->actionNames().isEmpty());
}

TEST_F(OnboardingViewTest, AllowAsksAndOpensTheSettingsOnlyWhileStillOff)
{
    auto view = makeView();
    auto* allow = row(*view, "accessibilityStepRow")->findChild<QPushButton*>(QStringLiteral("allowButton"));

    h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Decline);
    allow->click();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);
    ASSERT_EQ(h.workspace.programStarts().size(), 1);
    EXPECT_EQ(h.workspace.programStarts().front().program, "gnome-control-center");

    h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Allow);
    allow->click();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 2);
    EXPECT_EQ(h.workspace.programStarts().size(), 1) << "turned on: nothing more to open";
    EXPECT_TRUE(view->isAccessibilityAllowed()) << "shown from the flag's announcement, not the request";
}

TEST_F(OnboardingViewTest, ReturnCallsDoneOnceWhateverTheLabelAndClosingCallsNothing)
{
    for (const bool allowed : { false, true }) {
        SCOPED_TRACE(allowed);
        doneCalls = 0;
        h.accessibilityPermission.setEnabled(allowed);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        OnboardingView* view = makeView(window);
        layout->addWidget(view);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(doneCalls, 1);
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
    EXPECT_EQ(keycap->text(), "`") << "the default hold key";

    const char* holdLabels[] = { "`", "§", "F6" };
    ASSERT_EQ(HotkeyCombo::holdKeyPresets().size(), std::size(holdLabels));
    for (std::size_t i = 0; i < std::size(holdLabels); ++i) {
        SCOPED_TRACE(HotkeyCombo::holdKeyPresets()[i].display);
        h.settings().setHoldKey(HotkeyCombo::holdKeyPresets()[i]);
        EXPECT_EQ(keycap->text(), QString::fromUtf8(holdLabels[i]));
    }
    h.settings().setHoldKey(std::nullopt);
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
    h.hotkeys.changeKeyboard();
    auto view = makeView();
    auto* keycap = view->findChild<Keycap*>(QStringLiteral("readingKeycap"));
    ASSERT_TRUE(keycap);
    EXPECT_EQ(keycap->text(), "^");
    h.hotkeys.setKeyLabels({ { 50, "²" } });
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(keycap->text(), "²");
}

TEST_F(OnboardingViewTest, PlayItReadsThePracticeParagraphWithoutAnyPermission)
{
    h.accessibilityPermission.setEnabled(false);
    h.capture.setCapturePermission(false);
    auto view = makeView();
    view->findChild<QPushButton*>(QStringLiteral("playButton"))->click();
    h.advance(0.5);
    const auto rendered = h.renderedTexts();
    ASSERT_FALSE(rendered.empty());
    EXPECT_EQ(rendered.front().rfind("This is a paragraph to practise on.", 0), 0u);
}

// The reading key asks the accessibility layer what lies under the pointer. Anywhere on the
// practice card, its padding included, that is the paragraph's text view: a point on the card
// beside the text would find no text under it and have the window's whole image read instead,
// lines of the other steps and all.
TEST_F(OnboardingViewTest, ThePracticeParagraphFillsItsCard)
{
    auto view = makeView();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(OnboardingView::kWidth, OnboardingView::kHeight);
    view->show();
    view->layout()->activate();
    auto* card = view->findChild<QWidget*>(QStringLiteral("practiceCard"));
    auto* paragraph = view->findChild<QTextEdit*>(QStringLiteral("practiceTextEdit"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(paragraph, nullptr);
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
        const QWidget* hit = card->childAt(c.point);
        EXPECT_TRUE(hit == paragraph || (hit && paragraph->isAncestorOf(hit)))
            << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    }
    // The text keeps its place inside the card.
    const QRect text = paragraph->cursorRect(QTextCursor(paragraph->document()));
    EXPECT_GE(paragraph->mapTo(card, text.topLeft()).x(), 16);
}

TEST_F(OnboardingViewTest, SnapshotsLightAndDark)
{
    h.accessibilityPermission.setEnabled(false);
    for (const auto appearance : { Appearance::Light, Appearance::Dark }) {
        const bool dark = appearance == Appearance::Dark;
        SCOPED_TRACE(dark);
        auto view = makeView();
        Theme::setAppearance(view.get(), appearance);
        view->show();
        const QImage image = view->grab().toImage();
        EXPECT_EQ(image.size(), QSize(760, 540));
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
