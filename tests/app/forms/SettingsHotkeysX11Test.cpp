/*
 * Checks the settings form's shortcut clash line against the real X11 hotkey backend. A
 * coordinator gets harness ports with the hotkeys port replaced, registers its hotkeys and feeds a
 * SettingsView. Row picks in the read and pause pickers then show the clash label when both
 * shortcuts land on ⌃⌥Space, and hide it again once the pause shortcut moves.
 */
#include "PortsWith.h"
#include "coordinator/CoordinatorHarness.h"
#include "forms/HotkeyPicker.h"
#include "forms/SettingsView.h"
#include "hotkeys/X11GlobalHotkeys.h"
#include "login/FakeLoginItem.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Sets the row and then emits activated itself, so the view handles it like a user's pick.
void pick(HotkeyPicker* picker, int row)
{
    picker->setCurrentIndex(row);
    emit picker->activated(row);
}

TEST(SettingsFormOnX11, TwoShortcutsOnOneCombinationShowTheClashLine)
{
    test::CoordinatorHarness h;
    X11GlobalHotkeys hotkeys;
    // Without a working X11 hotkey backend this test fails rather than skips.
    ASSERT_TRUE(hotkeys.isAvailable());
    const CoordinatorPorts ports = test::portsWith(h.ports(), &hotkeys);
    ReadingSettings settings(h.defaults);
    AppCoordinator coordinator(settings, ports);
    coordinator.registerHotkeys();
    ASSERT_EQ(coordinator.hotkeyProblem(), std::nullopt);

    FakeLoginItem login;
    SettingsView view(SettingsServices { coordinator, settings, ports, &login, true, {}, {}, {} });
    view.show();
    auto* problem = view.findChild<QLabel*>("hotkeyProblemLabel");
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isVisible());

    // "⌃⌥Space" is offered to both: the read shortcut registers first and keeps it.
    pick(view.findChild<HotkeyPicker*>("readShortcutPicker"), 2);
    EXPECT_EQ(settings.readHotkey().display, "⌃⌥Space");
    EXPECT_FALSE(problem->isVisible());
    auto* pause = view.findChild<HotkeyPicker*>("pauseShortcutPicker");
    // Pause row 3 (after None, ⌥⇧⌘R and ⌃⌥P) is ⌃⌥Space, the same combination as read row 2.
    pick(pause, 3);
    EXPECT_EQ(settings.pauseHotkey()->display, "⌃⌥Space");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), "Pause shortcut Ctrl+Alt+Space is taken");

    // Another row for the pause shortcut clears the clash.
    pick(pause, 2);
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(coordinator.hotkeyProblem(), std::nullopt);
}

} // namespace
} // namespace sayloft
