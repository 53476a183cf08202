/*
 * Tests that an appearance watcher picks light or dark for the windows it watches and applies it
 * to them. A fixed appearance given at construction wins, then the desktop's colour scheme, then
 * the platform palette. The tests drive a fake desktop settings object and read the result back
 * through Theme::appearanceOf and the window's palette. A watched window that is destroyed must
 * not stop later scheme changes from reaching the others. In the full application the dashboard
 * page follows the desktop while its sidebar stays dark.
 */
#include "shell/AppearanceWatcher.h"

#include "dashboard/DashboardView.h"
#include "desktop/DesktopSettings.h"
#include "shell/ShellHarness.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace sayloft::test {
namespace {

TEST(AppearanceWatcher, AFixedAppearanceWinsElseTheDesktopsSchemeElseThePalette)
{
    // Each case pairs an optional fixed appearance with a desktop scheme. The first two make the
    // fixed appearance disagree with the desktop, so they show which one wins.
    const struct
    {
        const char* name;
        std::optional<Appearance> fixed;
        ColorScheme scheme;
        Appearance expected;
    } cases[] = {
        { "the snapshot's dark over a light desktop", Appearance::Dark, ColorScheme::PreferLight, Appearance::Dark },
        { "the snapshot's light over a dark desktop", Appearance::Light, ColorScheme::PreferDark, Appearance::Light },
        { "a dark desktop", std::nullopt, ColorScheme::PreferDark, Appearance::Dark },
        { "a light desktop", std::nullopt, ColorScheme::PreferLight, Appearance::Light },
        // The offscreen platform's palette is a light one.
        { "no preference: the palette", std::nullopt, ColorScheme::NoPreference, Appearance::Light },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktopSettings desktop;
        desktop.setColorScheme(c.scheme);
        AppearanceWatcher watcher(desktop, c.fixed);
        QWidget window;
        // No scheme change follows the watch call, so the checks below need the appearance applied
        // at once, when the window is first watched.
        watcher.watch(&window);
        EXPECT_EQ(watcher.appearance(), c.expected);
        EXPECT_EQ(Theme::appearanceOf(&window), c.expected);
        // The Window role must equal the theme's Paper colour for the expected appearance, so
        // watching sets the palette as well as the appearance.
        EXPECT_EQ(window.palette().color(QPalette::Window), Theme::color(ThemeColor::Paper, c.expected));
    }
}

TEST(AppearanceWatcher, FollowsTheDesktopAndForgetsClosedWindows)
{
    FakeDesktopSettings desktop;
    AppearanceWatcher watcher(desktop);
    QWidget kept;
    // This window is destroyed after it is watched. The scheme changes below then show the watcher
    // still updating the kept window without touching the gone one.
    auto gone = std::make_unique<QWidget>();
    watcher.watch(&kept);
    watcher.watch(gone.get());
    gone.reset();

    desktop.setColorScheme(ColorScheme::PreferDark);
    EXPECT_EQ(Theme::appearanceOf(&kept), Appearance::Dark);
    desktop.setColorScheme(ColorScheme::PreferLight);
    EXPECT_EQ(Theme::appearanceOf(&kept), Appearance::Light);
}

TEST(AppearanceWatcher, TheApplicationsDashboardChangesWithTheDesktop)
{
    ShellHarness shell;
    // Setup is marked done in the harness's defaults before launch, so the launched delegate
    // starts as after a finished setup.
    shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
    AppDelegate& delegate = shell.launch();
    delegate.showDashboard(DashboardNav::Page::Queue);
    QWidget* window = delegate.dashboardWindow();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<DashboardView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page()->objectName(), "queuePage");

    // The shell's fake desktop is the one the launched application's watcher follows, so switching
    // its scheme here recolours the open dashboard without any other call.
    shell.desktop.setColorScheme(ColorScheme::PreferDark);
    EXPECT_EQ(Theme::appearanceOf(view->page()), Appearance::Dark);
    EXPECT_EQ(view->pageArea()->palette().color(QPalette::Window), QColor(0x171C26));
    EXPECT_EQ(Theme::appearanceOf(view->sidebarSlot()), Appearance::Dark);
    shell.desktop.setColorScheme(ColorScheme::PreferLight);
    EXPECT_EQ(Theme::appearanceOf(view->page()), Appearance::Light);
    EXPECT_EQ(view->pageArea()->palette().color(QPalette::Window), QColor(0xF7F4EF));
    EXPECT_EQ(Theme::appearanceOf(view->sidebarSlot()), Appearance::Dark) << "the sidebar stays dark";
}

} // namespace
} // namespace sayloft::test
