#include "shell/ShellHarness.h"

#include "coordinator/AppCoordinator.h"
#include "login/XdgAutostartLoginItem.h"
#include "settings/ReadingSettings.h"
#include "shell/MenuBarController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace sayloft::test {
namespace {

// The menu's visible rows: titles as the menu holds them, "---" for separators.
QStringList titles(QMenu& menu)
{
    QStringList rows;
    for (QAction* action : menu.actions()) {
        rows << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return rows;
}

QAction* row(QMenu& menu, const QString& prefix)
{
    for (QAction* action : menu.actions()) {
        if (action->text().startsWith(prefix)) {
            return action;
        }
    }
    return nullptr;
}

class MenuBarControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        shell.h.synthesizer.setVoices({ defaultVoice("gmw/en-US", "English (America)") }, "gmw/en-US");
    }
    MenuBarController& launch()
    {
        shell.launch();
        return *shell.delegate->menuBar();
    }
    // Lets the rebuilds that changes asked for run.
    static void settle() { QCoreApplication::processEvents(); }

    ShellHarness shell;
};

TEST_F(MenuBarControllerTest, OpensWithTheDashboardAndTheStatus)
{
    MenuBarController& menuBar = launch();
    QMenu& menu = menuBar.menu();
    emit menu.aboutToShow();
    const QStringList rows = titles(menu);
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.mid(0, 5),
        QStringList({ "Open Dashboard…", "---", "Ready", "---", "Read Selection, or Text at Pointer in 2 s" }));
    EXPECT_EQ(rows.back(), "Quit Sayloft");
    EXPECT_FALSE(menu.actions()[2]->isEnabled());
    EXPECT_EQ(row(menu, "Read Selection")->shortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_R));
    EXPECT_EQ(row(menu, "Start at Login")->toolTip(), "Install the app first (run scripts/install.sh).");
    EXPECT_FALSE(row(menu, "Start at Login")->isEnabled());

    menu.popup(QPoint(20, 20));
    saveScreenshot(menu, "tray-menu");
    menu.hide();
}

TEST_F(MenuBarControllerTest, KeepsOutsideTextFromBecomingMnemonicsOrMarkup)
{
    MenuBarController& menuBar = launch();
    shell.delegate->coordinator()->showTipOnce("Tom & Jerry <b>reads</b>");
    settle();
    QAction* tip = row(menuBar.menu(), "Tip: ");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Tip: Tom && Jerry <b>reads</b>");
    EXPECT_EQ(tip->toolTip(), "Click to dismiss");
    tip->trigger();
    EXPECT_EQ(shell.delegate->coordinator()->appTip(), std::nullopt);
}

TEST_F(MenuBarControllerTest, RebuildsAfterEveryChangeAndAppliesPaceAndVoice)
{
    MenuBarController& menuBar = launch();
    QMenu& menu = menuBar.menu();
    shell.delegate->settings()->setPace(PacePreset::Fast);
    settle();
    QAction* pace = row(menu, "Pace: ");
    ASSERT_NE(pace, nullptr);
    EXPECT_EQ(pace->text(), "Pace: Fast");

    // Choosing from the submenus, as a user does.
    QMenu* paces = pace->menu();
    ASSERT_NE(paces, nullptr);
    row(*paces, "Very Fast")->trigger();
    EXPECT_EQ(shell.delegate->settings()->pace(), PacePreset::VeryFast);
    settle();
    QMenu* voices = row(menu, "Voice")->menu();
    ASSERT_NE(voices, nullptr);
    EXPECT_TRUE(row(*voices, "System Default")->isChecked());
    row(*voices, "English (America) (en-US, Default)")->trigger();
    EXPECT_EQ(shell.delegate->settings()->voiceIdentifier(), "gmw/en-US");
    settle();
    voices = row(menu, "Voice")->menu();
    EXPECT_TRUE(row(*voices, "English (America)")->isChecked());
    row(*voices, "System Default")->trigger();
    EXPECT_EQ(shell.delegate->settings()->voiceIdentifier(), std::nullopt);
}

TEST_F(MenuBarControllerTest, TheLoginItemChangesOnlyForTheInstalledCopy)
{
    MenuBarController& menuBar = launch();
    menuBar.perform(MenuCommand::ToggleLogin, std::nullopt);
    EXPECT_TRUE(shell.loginItem.calls().empty()) << "a build-tree copy never writes an autostart entry";

    ShellHarness installed;
    installed.installed = true;
    installed.h.defaults.setValue(AppDelegate::kStartAtLoginChosenKey, DefaultsValue(false));
    installed.launch();
    MenuBarController& installedMenu = *installed.delegate->menuBar();
    installedMenu.perform(MenuCommand::ToggleLogin, std::nullopt);
    installedMenu.perform(MenuCommand::ToggleLogin, std::nullopt);
    EXPECT_EQ(installed.loginItem.calls(), (std::vector<bool> { true, false }));
    EXPECT_TRUE(installed.h.defaults.boolValue(AppDelegate::kStartAtLoginChosenKey));
}

TEST_F(MenuBarControllerTest, AHiddenAutostartEntryCountsAsOff)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    XdgAutostartLoginItem item(folder.path().toStdString(), "/usr/bin/sayloft");
    std::ofstream(item.entryPath()) << "[Desktop Entry]\nType=Application\nName=Sayloft\nExec=sayloft\nHidden=true\n";
    ShellHarness installed;
    installed.installed = true;
    installed.otherLoginItem = &item;
    installed.h.defaults.setValue(AppDelegate::kStartAtLoginChosenKey, DefaultsValue(false));
    installed.launch();
    EXPECT_TRUE(installed.delegate->launchLine().ends_with("startAtLogin=Off"));
    MenuBarController& menuBar = *installed.delegate->menuBar();
    EXPECT_EQ(menuBar.menuInputs().loginStatus, LoginItemStatus::NotRegistered);

    // Choosing the row turns it on: the entry is written anew, no longer hidden.
    menuBar.perform(MenuCommand::ToggleLogin, std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::Enabled);
    EXPECT_EQ(menuBar.menuInputs().loginStatus, LoginItemStatus::Enabled);
}

TEST_F(MenuBarControllerTest, HelpAndAccessibilityGoThroughTheDesktop)
{
    shell.h.accessibilityPermission.setEnabled(false);
    MenuBarController& menuBar = launch();
    menuBar.perform(MenuCommand::ShowHelp, std::nullopt);
    ASSERT_EQ(shell.alerts.told.size(), 1u);
    EXPECT_TRUE(shell.alerts.told[0].startsWith("Sayloft\n• Reading key "));
    EXPECT_TRUE(shell.alerts.told[0].endsWith("unless you turn on ElevenLabs."));

    // Declined: the desktop's own pane is the way, and without one the log says so.
    menuBar.perform(MenuCommand::GrantAccessibility, std::nullopt);
    EXPECT_FALSE(shell.h.accessibilityPermission.isEnabled());
    shell.h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Allow);
    menuBar.perform(MenuCommand::GrantAccessibility, std::nullopt);
    EXPECT_TRUE(shell.h.accessibilityPermission.isEnabled());
    emit menuBar.menu().aboutToShow();
    EXPECT_TRUE(row(menuBar.menu(), "Accessibility: Granted")->isChecked());
}

TEST_F(MenuBarControllerTest, TheIconFollowsTheReadingAndStopsAnimatingWithReducedMotion)
{
    MenuBarController& menuBar = launch();
    AppCoordinator& coordinator = *shell.delegate->coordinator();
    coordinator.previewVoice(std::nullopt);
    for (int i = 0; i < 100 && coordinator.state().kind() != SessionState::Kind::Speaking; ++i) {
        shell.h.advance(0.01);
    }
    ASSERT_EQ(coordinator.state().kind(), SessionState::Kind::Speaking);
    EXPECT_EQ(menuBar.view().symbol, "speaker.wave.3.fill");
    EXPECT_TRUE(menuBar.isAnimating());
    EXPECT_EQ(menuBar.trayIcon().toolTip(), "Sayloft — Reading");

    shell.desktop.setReduceMotion(true);
    menuBar.refreshIcon();
    EXPECT_FALSE(menuBar.isAnimating());
    EXPECT_EQ(menuBar.view().symbol, "speaker.wave.2.bubble");
    shell.h.advance(20);
    EXPECT_FALSE(menuBar.isAnimating()) << "no timer once the reading is over";
}

} // namespace
} // namespace sayloft::test
