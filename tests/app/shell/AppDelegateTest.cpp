/*
 * Tests AppDelegate, the shell that builds the settings, coordinator, tray menu, player panel and
 * the dashboard, setup guide and report windows. Each test makes a fresh ShellHarness, seeds its
 * fake defaults, permission, desktop, speech service or screen content before launch(), then
 * drives the returned delegate through menu commands, remote commands, hotkeys and the harness's
 * simulated clock (advance, advanceUntil, settle). The checks cover the login item, what is
 * started just after launch, which windows are made once and kept, the panel around readings, hold
 * and tap of the reading key, report forms, and the hand-over to a new copy once accessibility
 * comes on.
 */
#include "shell/ShellHarness.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "coordinator/AppCoordinator.h"
#include "forms/OnboardingView.h"
#include "forms/ReportView.h"
#include "settings/ReadingSettings.h"
#include "shell/MenuBarController.h"
#include "shell/PlayerPanel.h"
#include "speech/FakeSpeechService.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace sayloft::test {
namespace {

TEST(AppDelegate, TakesCareOfTheLoginItemOnlyForTheInstalledCopy)
{
    // calls lists the arguments the fake login item was given in order, chosenAfter the stored
    // choice after launch, and startAtLogin the word the launch line must show.
    const struct
    {
        const char* name;
        bool installed;
        bool reRegister;
        std::optional<bool> chosen;
        std::vector<bool> calls;
        bool chosenAfter;
        const char* startAtLogin;
    } cases[] = {
        { "first launch of the installed copy", true, false, std::nullopt, { true }, true, "On" },
        { "installed, the user chose before", true, false, false, {}, false, "Off" },
        { "installed, migrated choice", true, true, true, { true }, true, "On" },
        { "installed, migrated, never chosen", true, true, std::nullopt, { true, true }, true, "On" },
        { "a build-tree copy never touches it", false, true, std::nullopt, {}, false, "Off" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.installed = c.installed;
        if (c.reRegister) {
            // Keys are seeded before launch, since the launch reads them; in the migrated, never
            // chosen case two registrations are expected.
            shell.h.defaults.setValue(AppDelegate::kReRegisterLoginItemKey, DefaultsValue(true));
        }
        if (c.chosen) {
            shell.h.defaults.setValue(AppDelegate::kStartAtLoginChosenKey, DefaultsValue(*c.chosen));
        }
        AppDelegate& delegate = shell.launch();
        EXPECT_EQ(shell.loginItem.calls(), c.calls);
        EXPECT_EQ(shell.h.defaults.boolValue(AppDelegate::kStartAtLoginChosenKey), c.chosenAfter);
        if (c.installed) {
            // After launching an installed copy the re-register key is gone, whatever its value
            // was.
            EXPECT_FALSE(shell.h.defaults.value(AppDelegate::kReRegisterLoginItemKey).has_value());
        }
        // The launch line is both returned by the delegate and the last "app" log message, so the
        // two checks must agree.
        const std::string expected = std::string("launched: installed=") + (c.installed ? "true" : "false")
            + " accessibility=true screenRecording=true startAtLogin=" + c.startAtLogin;
        EXPECT_EQ(delegate.launchLine(), expected);
        EXPECT_EQ(shell.h.logger.messages("app").back(), expected);
    }
}

TEST(AppDelegate, AFailedLoginRegistrationDoesNotStopTheLaunch)
{
    ShellHarness shell;
    shell.installed = true;
    // Only the next registration fails: the choice is still stored as made, but the launch line
    // reports Off and the launch goes on to build the tray.
    shell.loginItem.failNext("no autostart folder");
    AppDelegate& delegate = shell.launch();
    EXPECT_TRUE(shell.h.defaults.boolValue(AppDelegate::kStartAtLoginChosenKey));
    EXPECT_EQ(
        delegate.launchLine(), "launched: installed=true accessibility=true screenRecording=true startAtLogin=Off");
    EXPECT_NE(delegate.menuBar(), nullptr);
}

// The recogniser loads once the launch is over, before a reading asked for soon after the start
// needs it; both accessibility queues then learn which applications are on screen.
TEST(AppDelegate, PreparesRecognitionAndTheAccessibilityQueuesJustAfterTheLaunch)
{
    ShellHarness shell;
    // Scripted answers record their calls, which lets the test see when the applications on screen
    // were asked for.
    shell.h.accessibilityAnswers = CoordinatorHarness::AccessibilityAnswers::Scripted;
    shell.launch();
    // Nothing is prepared 0.4 s after launch, but by 0.6 s both queues were asked, so the work is
    // due between the two on the harness clock.
    shell.h.advance(0.4);
    EXPECT_EQ(shell.h.recognizer.prepared(), 0);
    EXPECT_FALSE(shell.h.scriptedAX.wasCalled("shownApplications"));
    shell.h.advance(0.2);
    EXPECT_TRUE(shell.h.scriptedAX.wasCalled("shownApplications"));
    EXPECT_TRUE(shell.h.scriptedAXCursor.wasCalled("shownApplications"));
    // A bound for a hang only: the pool's threads prepare in the background.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls real time, not the harness clock, since the pool's threads do not follow advance();
    // two preparations are expected.
    while (shell.h.recognizer.prepared() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(shell.h.recognizer.prepared(), 2);
}

TEST(AppDelegate, BuildsTheGraphAndOpensTheSetupGuideOnlyWhenNeeded)
{
    const struct
    {
        const char* name;
        bool accessibility;
        bool setupDone;
        bool guide;
    } cases[] = {
        { "first launch", true, false, true },
        { "no accessibility although set up", false, true, true },
        { "set up with accessibility", true, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.h.accessibilityPermission.setEnabled(c.accessibility);
        if (c.setupDone) {
            shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        }
        AppDelegate& delegate = shell.launch();
        ASSERT_NE(delegate.settings(), nullptr);
        ASSERT_NE(delegate.coordinator(), nullptr);
        // The coordinator is handed the delegate's own settings object, so both see the same
        // changes.
        EXPECT_EQ(&delegate.coordinator()->settings(), delegate.settings());
        EXPECT_EQ(delegate.menuBar()->view().symbol, "text.bubble");
        EXPECT_EQ(delegate.menuBar()->toolTip(), "Sayloft — Ready");
        EXPECT_FALSE(delegate.panel()->isVisible());
        // No setup window is made when the guide is not needed, so a null window counts as no
        // guide.
        EXPECT_EQ(delegate.setupWindow() != nullptr && delegate.setupWindow()->isVisible(), c.guide);
        // The dashboard is not made at launch; it appears only when asked for.
        EXPECT_EQ(delegate.dashboardWindow(), nullptr);
        if (c.guide) {
            EXPECT_EQ(delegate.setupWindow()->windowTitle(), "Set up Sayloft");
        }
    }
}

// The desktop's speech service may have to be started, a process of its own: the launch leaves it
// alone unless the chosen voice is one of its own, and the first list of voices shown reaches it,
// whose voices then join the tray menu's.
TEST(AppDelegate, ReachesTheSpeechServiceOnlyWhenTheChosenVoiceOrAListOfVoicesNeedsIt)
{
    enum class Opened { Nothing, Menu, Dashboard };
    const struct
    {
        const char* name;
        const char* voice;
        Opened opened;
        bool reached;
    } cases[] = {
        { "the system voice, nothing opened", nullptr, Opened::Nothing, false },
        { "the tray menu opened", nullptr, Opened::Menu, true },
        { "the dashboard opened", nullptr, Opened::Dashboard, true },
        { "a voice of the service chosen", "speechd:festival:kal_diphone", Opened::Nothing, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        FakeSpeechService service;
        // The harness takes the fake service before launch so the delegate is built with it.
        shell.h.speechService = &service;
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        if (c.voice) {
            shell.h.defaults.setValue("voiceIdentifier", DefaultsValue(std::string(c.voice)));
        }
        AppDelegate& delegate = shell.launch();
        // The launch itself posts the contact; processEvents below runs it, which is when a chosen
        // service voice reaches the service.
        EXPECT_EQ(service.calls(), std::vector<std::string> {}) << "not before the event loop runs";
        QCoreApplication::processEvents();
        if (c.opened == Opened::Menu) {
            // Emitting aboutToShow stands in for the user opening the tray menu.
            emit delegate.menuBar()->menu().aboutToShow();
        } else if (c.opened == Opened::Dashboard) {
            delegate.showDashboard(std::nullopt);
        }
        // Exactly one call when reached, none when neither a service voice nor a list of voices
        // needed it.
        EXPECT_EQ(service.calls().size(), c.reached ? 1u : 0u);
        if (c.opened == Opened::Menu) {
            // Once the fake lists a voice and reports Running, the next opening of the menu shows
            // it under its prefixed id without asking the service again.
            service.setVoices({ { "festival", "kal_diphone", "en-US", "male1" } });
            service.setState(SpeechServiceState::Running);
            emit delegate.menuBar()->menu().aboutToShow();
            EXPECT_TRUE(std::ranges::any_of(delegate.menuBar()->menuInputs().voices,
                [](const VoiceInfo& voice) { return voice.id == "speechd:festival:kal_diphone"; }))
                << "the service's voice joins the menu";
            EXPECT_EQ(service.calls().size(), 1u) << "reached once";
        }
    }
}

TEST(AppDelegate, KeepsOneDashboardWhosePageSurvivesClosing)
{
    ShellHarness shell;
    AppDelegate& delegate = shell.launch();
    delegate.menuBar()->perform(MenuCommand::ShowSettings, std::nullopt);
    QWidget* dashboard = delegate.dashboardWindow();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->windowTitle(), "Sayloft");
    // Its full size where the screen has room, else as wide as the screen (this suite's is 800 wide).
    const QSize room = dashboard->screen()->availableGeometry().size()
        - QSize(WindowPlacement::kAssumedFrame.left() + WindowPlacement::kAssumedFrame.right(),
            WindowPlacement::kAssumedFrame.top() + WindowPlacement::kAssumedFrame.bottom());
    // With an 800 wide screen the width is 800 less the assumed frame's left and right; the height
    // stays 760 if the screen has the room.
    EXPECT_EQ(dashboard->size(), QSize(1120, 760).boundedTo(room));
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Settings);

    // The window is moved by hand, so the check after reopening shows its position is not reset.
    dashboard->move(dashboard->pos() + QPoint(40, 30));
    const QPoint moved = dashboard->pos();
    dashboard->close();
    delegate.menuBar()->perform(MenuCommand::ShowDashboard, std::nullopt);
    // Closing keeps the window: the same object is shown again rather than a new one made.
    EXPECT_EQ(delegate.dashboardWindow(), dashboard);
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Settings) << "opened without a page keeps the page";
    EXPECT_EQ(dashboard->pos(), moved) << "centred only when made";

    // A page chosen while the window is closed is the one it opens on.
    dashboard->close();
    // The page is set while the window is closed; handleReopen must show it on that page.
    delegate.nav().setPage(DashboardNav::Page::Queue);
    delegate.handleReopen();
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Queue);

    // Each menu command both opens the dashboard and switches it to its own page.
    for (auto [command, page] : { std::pair { MenuCommand::ShowQueue, DashboardNav::Page::Queue },
             std::pair { MenuCommand::ShowVoices, DashboardNav::Page::Voices } }) {
        delegate.menuBar()->perform(command, std::nullopt);
        EXPECT_EQ(delegate.nav().page(), page);
    }
}

// sway tiles the dashboard at whatever width its layout gives: there the window takes a tile
// narrower than the dashboard's minimum and scrolls to the rest instead of drawing past its edge;
// elsewhere the window keeps the dashboard's minimum.
TEST(AppDelegate, OnSwayTheDashboardScrollsWithinATileNarrowerThanItsMinimum)
{
    for (const DesktopKind desktop : { DesktopKind::Sway, DesktopKind::Gnome }) {
        const bool sway = desktop == DesktopKind::Sway;
        SCOPED_TRACE(sway ? "sway" : "GNOME");
        ShellHarness shell;
        shell.h.desktop = desktop;
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        AppDelegate& delegate = shell.launch();
        delegate.showDashboard(std::nullopt);
        QWidget* window = delegate.dashboardWindow();
        ASSERT_NE(window, nullptr);
        // 640 is below the dashboard's minimum width; on a tiling desktop the window must accept
        // it.
        window->resize(640, 700);
        QCoreApplication::processEvents();
        // Elsewhere the minimum keeps the window wider than 640, so the width test flips with the
        // desktop.
        EXPECT_EQ(window->width() <= 640, sway) << window->width();
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("dashboardScrollArea"));
        EXPECT_EQ(scroll != nullptr, sway);
        if (scroll) {
            // The scrolled widget keeps at least the expected width and the scroll bar has a
            // range, so the rest is reachable.
            EXPECT_GE(scroll->widget()->width(), 980) << "the dashboard was squeezed into the tile";
            EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the rest cannot be scrolled to";
        }
    }
}

TEST(AppDelegate, TheWindowShortcutsOpenPagesAndTheReportNeedsALastReading)
{
    ShellHarness shell;
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    delegate.showDashboard(std::nullopt);
    QWidget* dashboard = delegate.dashboardWindow();
    QStringList shortcuts;
    for (QAction* action : dashboard->actions()) {
        shortcuts << action->shortcut().toString();
    }
    // Shortcuts are attached in this order, so action index 3 is Ctrl+3 (0 is Ctrl+Q, 1 is
    // Ctrl+1).
    EXPECT_EQ(
        shortcuts, QStringList({ "Ctrl+Q", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+W", "Ctrl+M" }));
    dashboard->actions()[3]->trigger(); // Ctrl+3
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Voices);
    // A page number out of range is ignored and the current page stays.
    delegate.showPage(7);
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Voices) << "no such page";

    delegate.showReport();
    // Without a remembered reading no report window is made at all.
    EXPECT_EQ(delegate.reportWindow(), nullptr) << "no reading yet";
}

TEST(AppDelegate, FinishingTheSetupOpensTheDashboardOnlyWithAccessibility)
{
    for (bool accessibility : { false, true }) {
        SCOPED_TRACE(accessibility ? "with accessibility" : "without accessibility");
        ShellHarness shell;
        // No setup key is stored, so a guide is shown at launch whatever the flag.
        AppDelegate& delegate = shell.launch();
        ASSERT_NE(delegate.setupWindow(), nullptr);
        // The flag is changed after launch, just before finishing, so the choice of dashboard
        // depends on it at finish time.
        shell.h.accessibilityPermission.setEnabled(accessibility);
        QWidget* guide = delegate.setupWindow();
        delegate.finishSetup();
        EXPECT_TRUE(shell.h.defaults.boolValue(AppDelegate::kSetupDoneKey));
        // Finishing hides the guide but keeps it, which showSetup then reuses.
        EXPECT_FALSE(guide->isVisible());
        EXPECT_EQ(delegate.dashboardWindow() != nullptr, accessibility);
        delegate.showSetup();
        EXPECT_EQ(delegate.setupWindow(), guide) << "made once, shown again";
    }
}

// The panel through a whole sample reading: shown while it runs, left up 2.5 s after it completes,
// and kept when a new reading starts within those 2.5 s.
TEST(AppDelegate, ShowsThePanelDuringAReadingAndHidesItAfterwards)
{
    ShellHarness shell;
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    AppCoordinator& coordinator = *delegate.coordinator();
    PlayerPanel& panel = *delegate.panel();

    // A preview is a sample reading; with the player setting off by default it leaves the panel
    // hidden.
    coordinator.previewVoice(std::nullopt);
    shell.h.advance(0.3);
    EXPECT_FALSE(panel.isVisible()) << "the player setting is off";

    delegate.settings()->setShowPlayer(true);
    coordinator.previewVoice(std::nullopt);
    shell.h.advance(0.3);
    ASSERT_TRUE(coordinator.state().isActive());
    EXPECT_TRUE(panel.isVisible());
    saveScreenshot(panel, "player-panel-speaking");
    // Twenty seconds is long enough for the preview to end and for its hide to come due.
    shell.h.advance(20);
    ASSERT_FALSE(coordinator.state().isActive());
    EXPECT_FALSE(panel.isVisible());

    coordinator.previewVoice(std::nullopt);
    // Steps of 0.05 s, at most 200 of them (10 s), until the reading stops being active.
    for (int i = 0; i < 200 && coordinator.state().isActive(); ++i) {
        shell.h.advance(0.05);
    }
    ASSERT_EQ(coordinator.state().kind(), SessionState::Kind::Completed);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.content().symbol, "checkmark.circle");
    saveScreenshot(panel, "player-panel-completed");
    // 2.0 s after completion is still within the 2.5 s the panel stays up.
    shell.h.advance(2.0);
    EXPECT_TRUE(panel.isVisible());
    coordinator.previewVoice(std::nullopt); // a new reading before the hide comes due
    // 2.6 s after the first completion in all, so the old hide would have fired had it not been
    // cancelled.
    shell.h.advance(0.6);
    EXPECT_TRUE(panel.isVisible()) << "the older hide was cancelled";
}

// One application (pid 200) whose window holds a long text area, the pointer on its first line.
struct ReaderOnScreen
{
    static constexpr std::uint32_t kHoldKey = 4; // the reading key's registration

    explicit ReaderOnScreen(ShellHarness& shell)
    {
        // The text area starts at (100,100) with 20-pixel lines, so the pointer at (105,110) set
        // below lies on its first line.
        shell.h.loadAccessibilityJson(R"({"applications": [{"pid": 200, "title": "Reader", "children": [
            {"id": "readerWindow", "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
                {"id": "page", "role": "AXTextArea", "frame": [100, 100, 600, 400],
                 "value": "First paragraph tells a long story about the harbour and its boats. It goes on and on.\n\nSecond paragraph follows it with more about the town and the hills.\n",
                 "text": {"grid": {"charWidth": 10, "lineHeight": 20}}}]}]}]})");
        // The window is registered under the same pid and frame as the accessibility tree, so the
        // application and its text can be found together.
        shell.h.addWindow(200, ScreenRect(0, 0, 800, 600), "com.example.Reader", QStringLiteral("Reader"));
        shell.h.capture.setPointer(ScreenPoint { 105, 110 });
        // Setup is marked done so no guide window opens over the reader.
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    }
};

// A Read while a reading runs stops it, so that case ends Stopped like Stop itself.
TEST(AppDelegate, CommandsFromAnotherLaunchActAsTheKeysAndTheMenuDo)
{
    const struct
    {
        const char* name;
        RemoteCommand command;
        bool readingFirst;
        const char* status; // the reading's state afterwards
    } cases[] = {
        { "read", RemoteCommand::Read, false, "Reading" },
        { "read continuously", RemoteCommand::ReadContinuous, false, "Reading" },
        { "stop", RemoteCommand::Stop, true, "Stopped" },
        { "read while a reading goes on", RemoteCommand::Read, true, "Stopped" },
        { "pause", RemoteCommand::PauseResume, true, "Paused" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        ReaderOnScreen reader(shell);
        AppDelegate& delegate = shell.launch();
        delegate.settings()->setShowPlayer(true);
        AppCoordinator& coordinator = *delegate.coordinator();
        if (c.readingFirst) {
            delegate.handleCommand(RemoteCommand::Read);
            // A reading is started first where the case needs one, with at most 5 s on the harness
            // clock for it to begin.
            ASSERT_TRUE(shell.h.advanceUntil([&] { return coordinator.state().statusText() == "Reading"; }, 5));
        }
        delegate.handleCommand(c.command);
        shell.h.settle();
        EXPECT_TRUE(shell.h.advanceUntil([&] { return coordinator.state().statusText() == c.status; }, 5))
            << coordinator.state().statusText();
        shell.h.advance(1.0); // past the double tap's window: a continuous reading goes on
        EXPECT_EQ(coordinator.state().statusText(), c.status);
        const std::vector<std::string> told = shell.h.logger.messages("app");
        // Each handled command is logged as "command: " followed by its name.
        EXPECT_NE(std::ranges::find(told, "command: " + std::string(toString(c.command))), told.end());
        if (!c.readingFirst) {
            // A reading as the key's: the player shows it and it becomes the last reading.
            EXPECT_TRUE(delegate.panel()->isVisible());
            ASSERT_TRUE(coordinator.lastReading());
            EXPECT_EQ(coordinator.lastReading()->appName, "Reader");
            EXPECT_FALSE(shell.h.renderedTexts().empty());
        }
    }
}

// The reading key's press and release commands, each timed from when its process started: a
// hold reads until the release; a tap whose release command arrived before its press (the two
// processes raced) reads nothing; a press whose release never came is ended by the next press.
TEST(AppDelegate, TheReadingKeysCommandsHoldAndTapAsTheKeyDoes)
{
    ShellHarness shell;
    ReaderOnScreen reader(shell);
    AppDelegate& delegate = shell.launch();
    AppCoordinator& coordinator = *delegate.coordinator();
    const auto status = [&] { return coordinator.state().statusText(); };
    const auto now = [&] { return shell.h.clock.now(); };

    delegate.handleCommand(RemoteCommand::ReadPress, now());
    ASSERT_TRUE(shell.h.advanceUntil([&] { return status() == "Reading"; }, 5)) << status();
    shell.h.advance(1.0); // held
    delegate.handleCommand(RemoteCommand::ReadRelease, now());
    shell.h.settle();
    EXPECT_EQ(status(), "Stopped");
    shell.h.advance(10.0);

    // The count of rendered texts is kept so the tap can be shown to add none.
    const std::size_t rendered = shell.h.renderedTexts().size();
    const double tapAt = now();
    // The release, stamped 0.05 s after the press, is handled first; the press, stamped earlier,
    // arrives 0.2 s later, and by their stamps the pair is a 0.05 s tap.
    delegate.handleCommand(RemoteCommand::ReadRelease, tapAt + 0.05);
    shell.h.advance(0.2);
    delegate.handleCommand(RemoteCommand::ReadPress, tapAt);
    shell.h.settle();
    shell.h.advance(2.0);
    EXPECT_NE(status(), "Reading");
    EXPECT_EQ(shell.h.renderedTexts().size(), rendered) << "a tap read aloud";
    // After the late press of a tap the gesture is not left held down.
    EXPECT_FALSE(coordinator.gesture().isDown());
    shell.h.advance(10.0);

    // A press with no release: the reading runs until the next press below.
    delegate.handleCommand(RemoteCommand::ReadPress, now());
    ASSERT_TRUE(shell.h.advanceUntil([&] { return status() == "Reading"; }, 5));
    shell.h.advance(3.0); // its release never comes
    delegate.handleCommand(RemoteCommand::ReadPress, now());
    shell.h.settle();
    shell.h.advance(0.05);
    // The next press and its quick release together must end the held reading and leave the
    // gesture up.
    delegate.handleCommand(RemoteCommand::ReadRelease, now());
    shell.h.settle();
    shell.h.advance(2.0);
    EXPECT_NE(status(), "Reading") << "the next press and its quick release end the held reading";
    EXPECT_FALSE(coordinator.gesture().isDown());
}

TEST(AppDelegate, PauseResumeResumesAndOnlyTheContinuousReadingIsStoppedByTheReadingKey)
{
    ShellHarness shell;
    ReaderOnScreen reader(shell);
    AppDelegate& delegate = shell.launch();
    AppCoordinator& coordinator = *delegate.coordinator();
    const auto reading = [&] { return coordinator.state().statusText() == "Reading"; };

    delegate.handleCommand(RemoteCommand::Read);
    ASSERT_TRUE(shell.h.advanceUntil(reading, 5));
    // The first PauseResume pauses and the second resumes the same reading.
    delegate.handleCommand(RemoteCommand::PauseResume);
    EXPECT_EQ(coordinator.state().statusText(), "Paused");
    delegate.handleCommand(RemoteCommand::PauseResume);
    EXPECT_EQ(coordinator.state().statusText(), "Reading");
    // A press of the reading key starts its own reading over this one: no stop.
    shell.h.hotkeys.press(ReaderOnScreen::kHoldKey);
    shell.h.settle();
    EXPECT_NE(coordinator.state().statusText(), "Stopped");
    shell.h.hotkeys.release(ReaderOnScreen::kHoldKey);
    shell.h.settle();
    // Still within the window for a second tap of that press.
    delegate.handleCommand(RemoteCommand::Stop);

    // As after a double tap, the next press stops the reading and its release starts nothing.
    delegate.handleCommand(RemoteCommand::ReadContinuous);
    ASSERT_TRUE(shell.h.advanceUntil(reading, 5));
    // A continuous reading latches the gesture, the state a double tap leaves it in.
    EXPECT_TRUE(coordinator.gesture().isLatched());
    shell.h.advance(1.0);
    EXPECT_EQ(coordinator.state().statusText(), "Reading");
    shell.h.hotkeys.press(ReaderOnScreen::kHoldKey);
    shell.h.settle();
    // The press alone stops the latched reading, and the release after it starts nothing new.
    EXPECT_EQ(coordinator.state().statusText(), "Stopped");
    shell.h.hotkeys.release(ReaderOnScreen::kHoldKey);
    shell.h.settle();
    shell.h.advance(1.0);
    EXPECT_EQ(coordinator.state().statusText(), "Stopped");
}

TEST(AppDelegate, CommandsOpenTheDashboardAndItsSettings)
{
    ShellHarness shell;
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    ASSERT_EQ(delegate.dashboardWindow(), nullptr);
    // The Settings command makes the dashboard when none exists and opens it on Settings.
    delegate.handleCommand(RemoteCommand::Settings);
    ASSERT_NE(delegate.dashboardWindow(), nullptr);
    EXPECT_TRUE(delegate.dashboardWindow()->isVisible());
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Settings);
    delegate.dashboardWindow()->close();
    // The Dashboard command reopens the closed window without changing its page.
    delegate.handleCommand(RemoteCommand::Dashboard);
    EXPECT_TRUE(delegate.dashboardWindow()->isVisible());
    EXPECT_EQ(delegate.nav().page(), DashboardNav::Page::Settings) << "the dashboard at its current page";
}

// Each report form closes its own window: neither its Cancel nor the thanks of a report sent before
// a newer form opened may close the newer one.
TEST(AppDelegate, AReportFormClosesOnlyItsOwnWindow)
{
    FakeHttpServer server;
    // The fake server answers every report with 200 and an empty object, so sends succeed.
    server.route("POST", "/svc/api/report", FakeReply::text(200, "{}"));
    ShellHarness shell;
    shell.h.service.serviceURL = urlOf(server, "/svc");
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    // A remembered reading is what showReport needs before it makes a window.
    delegate.coordinator()->rememberReading(
        bodyPayload(u"An article. More."), QStringLiteral("Notes"), std::nullopt, std::nullopt, ScreenPoint { 0, 0 });

    delegate.showReport();
    // QPointer becomes null if the older window is deleted, so the checks below do not touch a
    // freed widget.
    QPointer<QWidget> older = delegate.reportWindow();
    ASSERT_TRUE(older);
    EXPECT_EQ(older->windowTitle(), "Report a Problem");
    QPointer<ReportView> olderForm = older->findChild<ReportView*>();
    olderForm->send();
    // Opening the report again while the older form's send is under way makes a new window.
    delegate.showReport();
    QWidget* newer = delegate.reportWindow();
    ASSERT_NE(newer, older.data());
    ASSERT_TRUE(newer->isVisible());
    // The older form may already be gone once the newer window replaced it, hence the guard before
    // clicking its Cancel.
    if (olderForm) {
        olderForm->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    }
    EXPECT_TRUE(newer->isVisible()) << "the older form's Cancel";

    // Waits for the older form's request, then runs its reply and 2 s more, past when its thanks
    // would close a window.
    ASSERT_TRUE(waitForRequests(server, 1));
    shell.h.settle();
    shell.h.advance(2.0);
    EXPECT_TRUE(newer->isVisible()) << "the older form's thanks";

    ReportView* newerForm = newer->findChild<ReportView*>();
    newerForm->send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return newerForm->isSent(); }, 5000));
    // Still shown at 1.3 s and closed by 1.5 s after the newer form was sent.
    shell.h.advance(1.3);
    EXPECT_TRUE(newer->isVisible());
    shell.h.advance(0.2);
    EXPECT_FALSE(newer->isVisible()) << "closed 1.4 s after its own thanks";
}

// The report window is as tall as its form needs at every moment: a window pinned at its first
// height squeezed the problem list once the note grew or the sentence box appeared.
TEST(AppDelegate, TheReportWindowFollowsItsFormsHeight)
{
    ShellHarness shell;
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    delegate.coordinator()->rememberReading(bodyPayload(u"An article with a first sentence. More."),
        QStringLiteral("Notes"), std::nullopt, std::nullopt, ScreenPoint { 0, 0 });
    delegate.showReport();
    QWidget* window = delegate.reportWindow();
    ASSERT_TRUE(window && window->isVisible());
    auto* form = window->findChild<ReportView*>();
    ASSERT_TRUE(form);

    // Posted layout requests are sent first so the window is resized before measuring; the checks
    // then hold at every state of the form.
    auto fitsItsForm = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(window->width(), ReportView::kWidth);
        EXPECT_GE(form->height(), form->minimumSizeHint().height());
        for (QRadioButton* choice : form->findChildren<QRadioButton*>()) {
            EXPECT_GE(choice->height(), choice->sizeHint().height()) << choice->text().toStdString();
        }
        return window->height();
    };
    const int first = fitsItsForm();
    // Four lines of note make the form taller, so the window must grow with it.
    form->findChild<QPlainTextEdit*>(QStringLiteral("notePlainTextEdit"))->setPlainText("one\ntwo\nthree\nfour");
    const int withNote = fitsItsForm();
    EXPECT_GT(withNote, first) << "the note grew to four lines";
    // Ticking the box adds the sentence box, which must grow the window again.
    form->findChild<QCheckBox*>(QStringLiteral("includeSentenceCheckBox"))->click();
    EXPECT_GT(fitsItsForm(), withNote) << "the sentence box";
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the user does not resize it";
}

TEST(AppDelegate, TheSetupWindowHostsTheGuideAtItsSize)
{
    ShellHarness shell;
    shell.h.accessibilityPermission.setEnabled(false);
    AppDelegate& delegate = shell.launch();
    QWidget* window = delegate.setupWindow();
    ASSERT_TRUE(window && window->isVisible());
    // The guide's window is fixed at this size whether or not permissions are granted.
    EXPECT_EQ(window->size(), QSize(760, 540));
    auto* guide = window->findChild<OnboardingView*>();
    ASSERT_TRUE(guide);
    // Screen recording shows as allowed unless the fake capture has no permission.
    EXPECT_TRUE(guide->isScreenRecordingAllowed() || !shell.h.capture.hasCapturePermission());
    window->close();
    EXPECT_FALSE(shell.h.defaults.boolValue(AppDelegate::kSetupDoneKey)) << "closing records nothing";
    // The finish button is reached on the closed window's guide, which still records setup as
    // done.
    guide->findChild<QPushButton*>(QStringLiteral("finishButton"))->click();
    EXPECT_TRUE(shell.h.defaults.boolValue(AppDelegate::kSetupDoneKey));
}

// The guide follows the flag's announcements at once and polls while shown. The shell keeps the
// closed guide for the next opening; while closed it must not keep asking the bus every second for
// the rest of the run.
TEST(AppDelegate, TheGuidePollsOnlyWhileItsWindowIsOpen)
{
    ShellHarness shell;
    shell.h.accessibilityPermission.setEnabled(false);
    AppDelegate& delegate = shell.launch();
    QWidget* window = delegate.setupWindow();
    ASSERT_TRUE(window && window->isVisible());
    // The poll timer is found by its object name inside the guide's window.
    auto* poll = window->findChild<QTimer*>(QStringLiteral("pollTimer"));
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->isActive());
    // A change the flag announces shows before the next tick.
    shell.h.accessibilityPermission.setEnabled(true);
    EXPECT_TRUE(window->findChild<OnboardingView*>()->isAccessibilityAllowed());
    shell.h.accessibilityPermission.setEnabled(false);
    EXPECT_FALSE(window->findChild<OnboardingView*>()->isAccessibilityAllowed());

    window->close();
    // Closing the window stops the poll even though the guide itself is kept.
    EXPECT_FALSE(poll->isActive());

    // Turned on while the guide was closed: it opens again showing the flag as it is now.
    shell.h.accessibilityPermission.setEnabled(true);
    delegate.showSetup();
    ASSERT_EQ(delegate.setupWindow(), window);
    // Reopening restarts the poll and reads the flag anew, so the change made while closed shows
    // at once.
    EXPECT_TRUE(poll->isActive());
    EXPECT_TRUE(window->findChild<OnboardingView*>()->isAccessibilityAllowed());
}

// Accessibility that comes on while the program runs (the guide's "Turn On", the bus coming back)
// hands over to a new copy that reopens the windows shown: once, and only between readings.
TEST(AppDelegate, HandsOverToANewCopyWithItsWindowsWhenAccessibilityComesOn)
{
    const struct
    {
        const char* name;
        bool accessibilityAtStart;
        bool setupDone;
        std::optional<DashboardNav::Page> dashboard; // opened after the launch
        bool closeGuide;
        // expected is what the relaunch is handed: whether the guide was open and the dashboard's
        // page by name, if it was open.
        StartWindows expected;
    } cases[] = {
        { "Turn On in the first run's guide", false, false, std::nullopt, false, { true, std::nullopt } },
        { "the bus comes back, the dashboard at Voices", true, true, DashboardNav::Page::Voices, false,
            { false, "Voices" } },
        { "the guide over the dashboard at the queue", false, true, DashboardNav::Page::Queue, false,
            { true, "Queue" } },
        { "the guide was closed again", false, false, std::nullopt, true, { false, std::nullopt } },
        { "only the tray", true, true, std::nullopt, false, { false, std::nullopt } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        std::vector<StartWindows> relaunches;
        // The hook records what would be started instead of starting a new process.
        shell.relaunch = [&relaunches](const StartWindows& windows) { relaunches.push_back(windows); };
        shell.h.accessibilityPermission.setEnabled(c.accessibilityAtStart);
        if (c.setupDone) {
            shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        }
        AppDelegate& delegate = shell.launch();
        if (c.dashboard) {
            delegate.showDashboard(*c.dashboard);
            // When a guide exists it is shown again over the dashboard, so both are open at the
            // hand-over.
            if (delegate.setupWindow()) {
                delegate.showSetup();
            }
        }
        if (c.closeGuide) {
            delegate.setupWindow()->close();
        }
        EXPECT_TRUE(relaunches.empty()) << "nothing changed yet";
        // A flag that was on at start goes off first, as when the bus leaves, so the next on is a
        // change.
        if (c.accessibilityAtStart) {
            shell.h.accessibilityPermission.setEnabled(false);
        }
        EXPECT_TRUE(relaunches.empty()) << "the bus went away";
        shell.h.accessibilityPermission.setEnabled(true);
        ASSERT_EQ(relaunches.size(), 1u);
        EXPECT_EQ(relaunches.front(), c.expected);
        // The hand-over is logged as the last "app" message with its cause.
        EXPECT_NE(shell.h.logger.messages("app").back().find("relaunch: accessibility came on"), std::string::npos);
        // Going off and on again after the hand-over calls the relaunch no more.
        shell.h.accessibilityPermission.setEnabled(false);
        shell.h.accessibilityPermission.setEnabled(true);
        EXPECT_EQ(relaunches.size(), 1u) << "once";
    }
}

TEST(AppDelegate, AReadingUnderWayIsHeardToItsEndBeforeTheHandOver)
{
    ShellHarness shell;
    int relaunches = 0;
    shell.relaunch = [&relaunches](const StartWindows&) { ++relaunches; };
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    AppCoordinator& coordinator = *delegate.coordinator();
    // A preview gives a reading under way when accessibility comes on.
    coordinator.previewVoice(std::nullopt);
    shell.h.advance(0.3);
    ASSERT_TRUE(coordinator.state().isActive());
    shell.h.accessibilityPermission.setEnabled(false);
    shell.h.accessibilityPermission.setEnabled(true);
    shell.h.advance(0.3);
    // Off then on during the reading: the hand-over waits rather than happening at once.
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(coordinator.state().isActive());
    // As soon as the reading is no longer active, the hand-over that waited happens.
    ASSERT_TRUE(shell.h.advanceUntil([&] { return !coordinator.state().isActive(); }));
    EXPECT_EQ(relaunches, 1);
}

// What a new copy is started with opens those windows again.
TEST(AppDelegate, OpensTheWindowsItWasStartedWith)
{
    // Each case is whether the guide opens and which dashboard page, if any, by name.
    const StartWindows cases[] = {
        { false, std::nullopt },
        { true, std::nullopt },
        { false, "Pronunciation" },
        { true, "Settings" },
    };
    for (const StartWindows& windows : cases) {
        SCOPED_TRACE(std::string(windows.setup ? "guide" : "no guide") + ", " + windows.page.value_or("no dashboard"));
        ShellHarness shell;
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        AppDelegate& delegate = shell.launch();
        delegate.openStartWindows(windows);
        // shownWindows reports the windows now open in the same form, so it must equal what was
        // asked for.
        EXPECT_EQ(delegate.shownWindows(), windows);
    }
}

} // namespace
} // namespace sayloft::test
