/*
 * Drives the tray menu through a ShellHarness that launches the whole program on fake defaults,
 * synthesizer, hotkeys, login item and alerts, then reads back the QMenu's rows, tooltips and
 * checks, the help text and the icon. Each test launches through the fixture, changes a setting or
 * the coordinator, and calls settle() so the queued menu rebuilds run before rows are read again.
 * The row helpers find actions by title prefix or flatten submenus, and readableShare scores icon
 * contrast against panel colours. Tests that need an installed copy build a second harness beside
 * the fixture's.
 */
#include "shell/ShellHarness.h"

#include "coordinator/AppCoordinator.h"
#include "login/XdgAutostartLoginItem.h"
#include "settings/ReadingSettings.h"
#include "shell/MenuBarController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace sayloft::test {
namespace {

// The menu's visible rows: titles as the menu holds them, "---" for separators.
QStringList titles(QMenu& menu)
{
    QStringList rows;
    for (QAction* action : menu.actions()) {
        // Separators get a fixed marker so the expected lists can hold their positions.
        rows << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return rows;
}

// Returns the first action of this menu alone, not its submenus, whose title starts with prefix,
// or nullptr when none does; some callers assert on that before using the result.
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
        // Both values must be in place before launch() since the shell reads them as it starts;
        // the single voice is also the synthesizer's default, which is why its row is later titled
        // with ", Default".
        shell.h.defaults.setValue(AppDelegate::kSetupDoneKey, DefaultsValue(true));
        shell.h.synthesizer.setVoices({ defaultVoice("gmw/en-US", "English (America)") }, "gmw/en-US");
    }
    MenuBarController& launch()
    {
        // The delegate owns the controller, so the returned reference is only good while the
        // fixture's harness lives.
        shell.launch();
        return *shell.delegate->menuBar();
    }
    // Lets the rebuilds that changes asked for run.
    static void settle() { QCoreApplication::processEvents(); }

    // One harness per test; tests that need an installed copy make their own second harness.
    ShellHarness shell;
};

TEST_F(MenuBarControllerTest, OpensWithTheDashboardAndTheStatus)
{
    MenuBarController& menuBar = launch();
    QMenu& menu = menuBar.menu();
    // Emitted by hand as a user opening the menu would, before the rows are read.
    emit menu.aboutToShow();
    const QStringList rows = titles(menu);
    // Asserted first so mid(0, 5) really holds five rows to compare with the expected block.
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.mid(0, 5),
        QStringList(
            { "Open Dashboard…", "---", "Ready", "---", "Read Selection, or Text at Pointer in 2 s\tShift+Super+R" }));
    EXPECT_EQ(rows.back(), "Quit Sayloft");
    // Index 2 is the status row, shown but not clickable.
    EXPECT_FALSE(menu.actions()[2]->isEnabled());
    // The read shortcut in its shortcut column as it is written everywhere else, in one form.
    for (QAction* action : menu.actions()) {
        EXPECT_FALSE(action->shortcut().toString(QKeySequence::NativeText).contains("Meta"))
            << action->text().toStdString();
    }
    // The fixture's copy is not installed, so the login row is disabled and its tooltip says how
    // to install.
    EXPECT_EQ(row(menu, "Start at Login")->toolTip(), "Install the app first (run scripts/install.sh).");
    EXPECT_FALSE(row(menu, "Start at Login")->isEnabled());

    // Popped up so the screenshot shows the menu as drawn, then hidden so it does not stay open.
    menu.popup(QPoint(20, 20));
    saveScreenshot(menu, "tray-menu");
    menu.hide();
}

TEST_F(MenuBarControllerTest, KeepsOutsideTextFromBecomingMnemonicsOrMarkup)
{
    MenuBarController& menuBar = launch();
    // The tip holds an ampersand and HTML tags: the ampersand must come out doubled so Qt shows it
    // rather than making a mnemonic, and the tags must stay literal text.
    shell.delegate->coordinator()->showTipOnce("Tom & Jerry <b>reads</b>");
    // The tip reaches the menu through a queued rebuild.
    settle();
    QAction* tip = row(menuBar.menu(), "Tip: ");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Tip: Tom && Jerry <b>reads</b>");
    EXPECT_EQ(tip->toolTip(), "Click to dismiss");
    // Triggering the row must clear the tip in the coordinator, not only hide the row.
    tip->trigger();
    EXPECT_EQ(shell.delegate->coordinator()->appTip(), std::nullopt);
}

TEST_F(MenuBarControllerTest, RebuildsAfterEveryChangeAndAppliesPaceAndVoice)
{
    MenuBarController& menuBar = launch();
    QMenu& menu = menuBar.menu();
    // A change made outside the menu must also rebuild it, with the Pace row naming the current
    // preset.
    shell.delegate->settings()->setPace(PacePreset::Fast);
    settle();
    QAction* pace = row(menu, "Pace: ");
    ASSERT_NE(pace, nullptr);
    EXPECT_EQ(pace->text(), "Pace: Fast");

    // Choosing from the submenus, as a user does.
    QMenu* paces = pace->menu();
    ASSERT_NE(paces, nullptr);
    row(*paces, "Very Fast")->trigger();
    // The choice is written to the settings at once, before any rebuild runs.
    EXPECT_EQ(shell.delegate->settings()->pace(), PacePreset::VeryFast);
    settle();
    QMenu* voices = row(menu, "Voice")->menu();
    ASSERT_NE(voices, nullptr);
    // With no voice identifier stored, System Default is the checked row.
    EXPECT_TRUE(row(*voices, "System Default")->isChecked());
    row(*voices, "English (America) (en-US, Default)")->trigger();
    EXPECT_EQ(shell.delegate->settings()->voiceIdentifier(), "gmw/en-US");
    settle();
    // Looked up again after the rebuild rather than reusing the submenu pointer taken before it.
    voices = row(menu, "Voice")->menu();
    // Matched by prefix, since the full title also carries the locale and the Default note.
    EXPECT_TRUE(row(*voices, "English (America)")->isChecked());
    row(*voices, "System Default")->trigger();
    // Choosing System Default clears the stored identifier instead of storing the default voice's
    // id.
    EXPECT_EQ(shell.delegate->settings()->voiceIdentifier(), std::nullopt);
}

// The menu made while the program starts does not wait for the voices still being listed: they
// join the Voice submenu when the listing arrives, in our menu and in a host's copy alike.
TEST_F(MenuBarControllerTest, VoicesListedAfterTheStartJoinTheMenu)
{
    // The fake withholds its voice list, so the menu built at launch has no English row yet.
    shell.h.synthesizer.holdVoiceList();
    MenuBarController& menuBar = launch();
    QMenu* voices = row(menuBar.menu(), "Voice")->menu();
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(row(*voices, "English (America)"), nullptr);

    // Announcing the change releases the list; after settle() the Voice submenu is fetched anew
    // from the rebuilt menu.
    shell.h.synthesizer.announceVoicesChanged();
    settle();
    voices = row(menuBar.menu(), "Voice")->menu();
    ASSERT_NE(voices, nullptr);
    EXPECT_NE(row(*voices, "English (America) (en-US, Default)"), nullptr);
}

TEST_F(MenuBarControllerTest, TheLoginItemChangesOnlyForTheInstalledCopy)
{
    MenuBarController& menuBar = launch();
    menuBar.perform(MenuCommand::ToggleLogin, std::nullopt);
    EXPECT_TRUE(shell.loginItem.calls().empty()) << "a build-tree copy never writes an autostart entry";

    // A second harness flagged as installed, with the stored choice off, so each toggle reaches
    // the fake login item and is recorded in call order.
    ShellHarness installed;
    installed.installed = true;
    installed.h.defaults.setValue(AppDelegate::kStartAtLoginChosenKey, DefaultsValue(false));
    installed.launch();
    MenuBarController& installedMenu = *installed.delegate->menuBar();
    installedMenu.perform(MenuCommand::ToggleLogin, std::nullopt);
    installedMenu.perform(MenuCommand::ToggleLogin, std::nullopt);
    EXPECT_EQ(installed.loginItem.calls(), (std::vector<bool> { true, false }));
    // The stored value ends true although the last toggle turned the item off, so it does not
    // mirror the on/off state.
    EXPECT_TRUE(installed.h.defaults.boolValue(AppDelegate::kStartAtLoginChosenKey));
}

TEST_F(MenuBarControllerTest, AHiddenAutostartEntryCountsAsOff)
{
    // A real XDG autostart item writing into a temporary folder, so the test reads an entry file
    // from disk instead of a fake.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    XdgAutostartLoginItem item(folder.path().toStdString(), "/usr/bin/sayloft");
    // The entry exists but is marked Hidden=true, which the launch line and the menu must both
    // treat as off rather than as registered.
    std::ofstream(item.entryPath()) << "[Desktop Entry]\nType=Application\nName=Sayloft\nExec=sayloft\nHidden=true\n";
    ShellHarness installed;
    installed.installed = true;
    // item is declared before installed, so it is destroyed after the harness that points at it.
    installed.otherLoginItem = &item;
    installed.h.defaults.setValue(AppDelegate::kStartAtLoginChosenKey, DefaultsValue(false));
    installed.launch();
    EXPECT_TRUE(installed.delegate->launchLine().ends_with("startAtLogin=Off"));
    MenuBarController& menuBar = *installed.delegate->menuBar();
    EXPECT_EQ(menuBar.menuInputs().loginStatus, LoginItemStatus::NotRegistered);

    // Choosing the row turns it on: the entry is written anew, no longer hidden.
    menuBar.perform(MenuCommand::ToggleLogin, std::nullopt);
    // Toggling rewrites the entry without Hidden, so the item's own status now reads Enabled.
    EXPECT_EQ(item.status(), LoginItem::Status::Enabled);
    EXPECT_EQ(menuBar.menuInputs().loginStatus, LoginItemStatus::Enabled);
}

// Every title and tooltip of the menu and its submenus.
QStringList allTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << action->text() << action->toolTip();
        // Recurses into each submenu, so titles and tooltips at any depth are included.
        if (action->menu())
            texts << allTexts(*action->menu());
    }
    return texts;
}

// The menu and "How to Use…" name keys as a PC keyboard shows them: modifiers by their Linux
// names, the reading key by the symbol the current layout gives it, renamed when the layout
// changes; none of the stored glyphs.
TEST_F(MenuBarControllerTest, NamesKeysAsTheKeyboardLayoutDoes)
{
    // The fake hotkeys give each key code the label the current layout prints; the expectations
    // below take the reading key's label from the first entry.
    shell.h.hotkeys.setKeyLabels({ { 50, "^" }, { 15, "R" }, { 1, "S" } });
    MenuBarController& menuBar = launch();
    QMenu& menu = menuBar.menu();
    emit menu.aboutToShow();
    // Help goes to the fake alerts, so its text is checked together with the menu's.
    menuBar.perform(MenuCommand::ShowHelp, std::nullopt);
    ASSERT_EQ(shell.alerts.told.size(), 1u);
    QStringList texts = allTexts(menu);
    texts << shell.alerts.told[0];
    for (const QString& text : texts) {
        // Each text is searched for each of the four modifier glyphs in turn.
        for (const QChar glyph : QString::fromUtf8("⌘⌥⇧⌃"))
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    }
    EXPECT_TRUE(texts.contains("Hold ^ (key below Esc) to read · double-tap to keep reading"));
    EXPECT_TRUE(texts.contains("Highlight text and press Ctrl+Alt+S to save it to the queue"));
    EXPECT_TRUE(shell.alerts.told[0].startsWith("Sayloft\n• Reading key ^ (key below Esc): hold it"));

    // Only the reading key's label changes; announcing a keyboard change must rename it in the
    // menu after a rebuild.
    shell.h.hotkeys.setKeyLabels({ { 50, "²" }, { 15, "R" }, { 1, "S" } });
    shell.h.hotkeys.changeKeyboard();
    settle();
    emit menu.aboutToShow();
    EXPECT_TRUE(allTexts(menu).contains("Hold ² (key below Esc) to read · double-tap to keep reading"));
}

// In a Wayland session "How to Use…" first says how reading starts there.
TEST_F(MenuBarControllerTest, HelpSaysFirstHowAWaylandSessionReads)
{
    // Session kind and bindings are set before launch, since both shape the help text.
    shell.h.session = SessionKind::Wayland;
    // The desktop's portal gave the reading key: the help names the shortcuts.
    shell.h.hotkeys.setBindings({ { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" } });
    MenuBarController& menuBar = launch();
    menuBar.perform(MenuCommand::ShowHelp, std::nullopt);
    ASSERT_EQ(shell.alerts.told.size(), 1u);
    EXPECT_TRUE(shell.alerts.told[0].startsWith("Sayloft\nThis is a Wayland session: Sayloft cannot see the pointer"))
        << shell.alerts.told[0].toStdString();
    EXPECT_TRUE(shell.alerts.told[0].contains("\n\n• Reading key "));

    // Without it no key reads, and the help names none: it says what starts a reading instead, the
    // tray's read item only where a tray shows the icon.
    shell.h.hotkeys.setBindings({});
    menuBar.perform(MenuCommand::ShowHelp, std::nullopt);
    ASSERT_EQ(shell.alerts.told.size(), 2u);
    const QString keyless = shell.alerts.told[1];
    // Which sentence applies depends on whether a tray host currently shows the icon, so the
    // expectation branches on isTrayShown().
    if (menuBar.isTrayShown())
        EXPECT_TRUE(keyless.contains("\n\n• No key reads in this session: highlight or click into text and choose "
                                     "“Read Highlight…” in Sayloft's tray menu"))
            << keyless.toStdString();
    else
        EXPECT_TRUE(keyless.contains("\n\n• No key reads in this session yet: give Sayloft's read command"))
            << keyless.toStdString();
    // Checks the coupling both ways: "tray" appears exactly when the icon is shown.
    EXPECT_EQ(keyless.contains("tray"), menuBar.isTrayShown());
    EXPECT_FALSE(keyless.contains("Reading key"));
    EXPECT_FALSE(keyless.contains(" hold"));
}

TEST_F(MenuBarControllerTest, HelpAndAccessibilityGoThroughTheDesktop)
{
    // Starts disabled so each GrantAccessibility request has an effect to check.
    shell.h.accessibilityPermission.setEnabled(false);
    MenuBarController& menuBar = launch();
    menuBar.perform(MenuCommand::ShowHelp, std::nullopt);
    ASSERT_EQ(shell.alerts.told.size(), 1u);
    EXPECT_TRUE(shell.alerts.told[0].startsWith("Sayloft\n• Reading key "));
    EXPECT_TRUE(shell.alerts.told[0].endsWith("unless you turn on ElevenLabs."));

    // Declined: the desktop's own pane is the way, and without one the log says so.
    menuBar.perform(MenuCommand::GrantAccessibility, std::nullopt);
    EXPECT_FALSE(shell.h.accessibilityPermission.isEnabled());
    // With the prompt set to Allow the next request turns access on, and the reopened menu shows
    // the row checked.
    shell.h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Allow);
    menuBar.perform(MenuCommand::GrantAccessibility, std::nullopt);
    EXPECT_TRUE(shell.h.accessibilityPermission.isEnabled());
    emit menuBar.menu().aboutToShow();
    EXPECT_TRUE(row(menuBar.menu(), "Accessibility: On")->isChecked());
}

// The share of an icon's drawn pixels that stand out from `background` (a contrast ratio of at
// least 3:1 once drawn over it).
double readableShare(const QImage& icon, const QColor& background)
{
    const auto luminance = [](const QColor& c) {
        // Each channel is linearised and then weighted by 0.2126, 0.7152 and 0.0722 to give
        // relative luminance.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double behind = luminance(background);
    int drawn = 0;
    int readable = 0;
    const QImage pixels = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor p = pixels.pixelColor(x, y);
            // Pixels under half opacity count as not drawn, so empty margins and soft edges do not
            // lower the share.
            if (p.alphaF() < 0.5) {
                continue;
            }
            ++drawn;
            const double a = p.alphaF();
            // The pixel is blended over the background by its own alpha, since the converted image
            // is not premultiplied.
            const QColor over = QColor::fromRgbF(p.redF() * a + background.redF() * (1 - a),
                p.greenF() * a + background.greenF() * (1 - a), p.blueF() * a + background.blueF() * (1 - a));
            const double l = luminance(over);
            // Ratio of lighter plus 0.05 to darker plus 0.05: white on black gives 1.05 / 0.05 =
            // 21, black on the 0x30 grey only about 1.6.
            if ((std::max(l, behind) + 0.05) / (std::min(l, behind) + 0.05) >= 3.0) {
                ++readable;
            }
        }
    }
    // An icon with no drawn pixel scores 0 rather than dividing by zero, and so fails the
    // threshold.
    return drawn == 0 ? 0.0 : double(readable) / drawn;
}

// tint2's black panel and a light one, whatever look the desktop asks for: an XEmbed host paints
// the icon into its slot, a StatusNotifierItem host gets every pixmap the icon holds.
TEST_F(MenuBarControllerTest, TheIconReadsOnLightAndDarkPanelsForBothKindsOfTrayHost)
{
    MenuBarController& menuBar = launch();
    for (const ColorScheme scheme : { ColorScheme::NoPreference, ColorScheme::PreferLight, ColorScheme::PreferDark }) {
        SCOPED_TRACE(static_cast<int>(scheme));
        shell.desktop.setColorScheme(scheme);
        const QIcon icon = menuBar.icon();
        std::vector<std::pair<std::string, QImage>> asHostsGetIt;
        // Painted at each of these slot sizes onto a transparent image, as an XEmbed host would
        // paint it.
        for (const int slot : { 16, 22, 24, 32 }) {
            QImage painted(slot, slot, QImage::Format_ARGB32_Premultiplied);
            painted.fill(Qt::transparent);
            QPainter painter(&painted);
            icon.paint(&painter, painted.rect());
            painter.end();
            asHostsGetIt.emplace_back("xembed " + std::to_string(slot), painted);
        }
        ASSERT_FALSE(icon.availableSizes().isEmpty());
        for (const QSize& size : icon.availableSizes()) {
            asHostsGetIt.emplace_back("sni " + std::to_string(size.width()), icon.pixmap(size).toImage());
        }
        for (const auto& [host, image] : asHostsGetIt) {
            for (const QColor panel : { QColor(Qt::black), QColor(Qt::white), QColor(0x30, 0x30, 0x30) }) {
                // For every scheme and every image, at least 30% of drawn pixels must reach 3:1
                // against black, white and a dark grey.
                EXPECT_GE(readableShare(image, panel), 0.3) << host << " on " << panel.name().toStdString();
            }
        }
    }
    // A black 96×24 strip with the icon at x 36, saved as a screenshot of the icon in a panel
    // slot.
    QImage onTint2(96, 24, QImage::Format_ARGB32);
    onTint2.fill(Qt::black);
    QPainter painter(&onTint2);
    menuBar.icon().paint(&painter, QRect(36, 0, 24, 24));
    painter.end();
    QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
    onTint2.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR) + "/tray-icon-on-black.png");
}

TEST_F(MenuBarControllerTest, TheIconFollowsTheReadingAndStopsAnimatingWithReducedMotion)
{
    MenuBarController& menuBar = launch();
    AppCoordinator& coordinator = *shell.delegate->coordinator();
    coordinator.previewVoice(std::nullopt);
    // Previewing starts a reading; the fake clock moves in 0.01 s steps, at most 100 times, until
    // the state is Speaking.
    for (int i = 0; i < 100 && coordinator.state().kind() != SessionState::Kind::Speaking; ++i) {
        shell.h.advance(0.01);
    }
    ASSERT_EQ(coordinator.state().kind(), SessionState::Kind::Speaking);
    EXPECT_EQ(menuBar.view().symbol, "speaker.wave.3.fill");
    EXPECT_TRUE(menuBar.isAnimating());
    EXPECT_EQ(menuBar.toolTip(), "Sayloft — Reading");

    shell.desktop.setReduceMotion(true);
    // Reduced motion is picked up only when the icon is refreshed, which is done by hand here.
    menuBar.refreshIcon();
    EXPECT_FALSE(menuBar.isAnimating());
    EXPECT_EQ(menuBar.view().symbol, "speaker.wave.2.bubble");
    // Advancing 20 s lets the reading end; no animation may start again afterwards.
    shell.h.advance(20);
    EXPECT_FALSE(menuBar.isAnimating()) << "no timer once the reading is over";
}

} // namespace
} // namespace sayloft::test
