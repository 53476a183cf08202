/*
 * Each test builds a StatusMenuInputs from quietInputs, changes only the fields its case needs,
 * calls buildStatusMenu and checks the returned rows. Rows are checked three ways: as whole text
 * lines through outline, one row by its command through findRow, or one row by the start of its
 * title through findTitled. Submenu contents are reached through a row's children. shortcutText
 * and helpText are checked against the same combos, so the menu, its tooltips and the help text
 * must name keys the same way. No state is shared between tests, so their order does not matter.
 */
#include "shell/StatusMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sayloft {
namespace {

// Key code, modifier flags and a label written with other glyphs; the tests expect the menu to
// name these keys in Linux terms (Shift+Super+R for kRead), so the label is not what the read row
// shows. kPause is used only by the help text test.
const HotkeyCombo kRead { 15, HotkeyCombo::kCommand | HotkeyCombo::kShift, "⇧⌘R" };
const HotkeyCombo kHold { 50, 0, "` (key below Esc)" };
const HotkeyCombo kSave { 1, HotkeyCombo::kControl | HotkeyCombo::kOption, "⌃⌥S" };
const HotkeyCombo kPause { 35, HotkeyCombo::kOption, "⌥P" };

// Idle, nothing to report, the default shortcuts, an installed copy, accessibility granted.
StatusMenuInputs quietInputs()
{
    // Fields left unset keep their defaults: the full idle outline below shows that these give the
    // "Ready" status, an empty queue, no report row and an X11 context.
    StatusMenuInputs in;
    in.readHotkey = kRead;
    in.holdKey = kHold;
    in.saveHotkey = kSave;
    in.accessibilityTrusted = true;
    in.installed = true;
    in.preferredLanguages = { "en-US" };
    return in;
}

// The rows as one readable line each: "title [enabled] {check}", "---" for separators, "> title" for
// submenus, "~ title" for notes and "= title" for status rows.
std::vector<std::string> outline(const std::vector<MenuRow>& rows)
{
    // Separators take the continue path, so they never get an enabled or check suffix. "[off]" is
    // added only to disabled Action rows, which is why disabled notes and status rows appear
    // without it in the expected lists. The check suffix comes after it, as in "Accessibility: On
    // [off] {on}", and MenuCheck::Off adds nothing.
    std::vector<std::string> lines;
    for (const MenuRow& row : rows) {
        std::string line;
        switch (row.style) {
        case MenuRowStyle::Separator:
            lines.push_back("---");
            continue;
        case MenuRowStyle::Submenu:
            line = "> ";
            break;
        case MenuRowStyle::Note:
            line = "~ ";
            break;
        case MenuRowStyle::Status:
            line = "= ";
            break;
        case MenuRowStyle::Action:
            break;
        }
        line += row.title.toStdString();
        if (row.style == MenuRowStyle::Action && !row.enabled) {
            line += " [off]";
        }
        if (row.check == MenuCheck::On) {
            line += " {on}";
        } else if (row.check == MenuCheck::Mixed) {
            line += " {mixed}";
        }
        lines.push_back(line);
    }
    return lines;
}

// Returns a pointer into rows, so rows must outlive it; a call such as
// findRow(buildStatusMenu(in), ...)->title works only because the temporary vector lives to the
// end of that full expression.
const MenuRow* findRow(const std::vector<MenuRow>& rows, MenuCommand command)
{
    auto found = std::find_if(rows.begin(), rows.end(), [&](const MenuRow& r) { return r.command == command; });
    return found == rows.end() ? nullptr : &*found;
}

// Searches only the top level, in order, and returns the first row whose title starts with prefix;
// rows inside submenus are reached through children instead.
const MenuRow* findTitled(const std::vector<MenuRow>& rows, const QString& prefix)
{
    auto found = std::find_if(rows.begin(), rows.end(), [&](const MenuRow& r) { return r.title.startsWith(prefix); });
    return found == rows.end() ? nullptr : &*found;
}

// The idle menu names every key in Linux terms: the save note shows kSave as Ctrl+Alt+S, and the
// toggle note shows kRead as Shift+Super+R. The hold note copies kHold's label as it stands.
TEST(StatusMenu, ListsEveryRowInOrderWhenIdle)
{
    const std::vector<std::string> expected {
        "Open Dashboard…",
        "---",
        "= Ready",
        "---",
        "Read Selection, or Text at Pointer in 2 s",
        "Pause [off]",
        "Previous Sentence [off]",
        "Next Sentence [off]",
        "Stop [off]",
        "---",
        "Queue Is Empty [off]",
        "~ Highlight text and press Ctrl+Alt+S to save it to the queue",
        "Open Queue…",
        "---",
        "> Voice",
        "> Pace: Normal",
        "~ Hold ` (key below Esc) to read · double-tap to keep reading",
        "~ Toggle shortcut: Shift+Super+R reads, or stops a reading (change in Settings)",
        "---",
        "Accessibility: On [off] {on}",
        "Screen Capture: Available [off] {on}",
        "Start at Login",
        "Setup Guide…",
        "How to Use…",
        "Settings…",
        "---",
        "Quit Sayloft",
    };
    const auto rows = buildStatusMenu(quietInputs());
    EXPECT_EQ(outline(rows), expected);
    // Keys that would work only while the menu is open are not shown: the menu names global keys alone.
    for (const MenuRow& row : rows)
        EXPECT_TRUE(row.shortcut.isEmpty()) << row.title.toStdString();
}

// In a Wayland session the read row and a note say how readings start on the route: at the pointer
// through the desktop's screen sharing or on the compositor's screen, or from the focused text,
// where the note's tooltip tells how to read at the pointer again.
TEST(StatusMenu, SaysHowReadingStartsOnTheRoute)
{
    // The first two cases differ only in the context's second flag, which switches the note from
    // the desktop's screen sharing to the compositor's screen. Only the Focus route gets
    // x11Advice.
    const struct
    {
        const char* name;
        ReadingContext context;
        const char* read;
        const char* note;
        bool x11Advice;
    } cases[] = {
        { "pointer by screen cast", { ReadingRoute::ScreenCast, false, true, DesktopKind::Gnome },
            "Read Selection, or Text at Pointer in 2 s",
            "Wayland session: reads at the pointer, through the desktop's screen sharing", false },
        { "pointer by compositor", { ReadingRoute::ScreenCast, true, true, DesktopKind::Sway },
            "Read Selection, or Text at Pointer in 2 s",
            "Wayland session: reads at the pointer, on the screen the compositor shows", false },
        { "focused text", { ReadingRoute::Focus, false, true, DesktopKind::Kde },
            "Read Highlight, or From Text Cursor in 2 s",
            "Wayland session: reads the focused text, from its highlight or text cursor", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuInputs in = quietInputs();
        in.context = c.context;
        const auto rows = buildStatusMenu(in);
        const MenuRow* read = findRow(rows, MenuCommand::ReadFromMenu);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title.toStdString(), c.read);
        // The read row's tooltip opens with the Wayland warning only on the Focus route, and the
        // same case is the only one whose note tooltip suggests an X11 session.
        EXPECT_EQ(read->tooltip.startsWith(QStringLiteral("This is a Wayland session:")), c.x11Advice)
            << read->tooltip.toStdString();
        const MenuRow* note = findTitled(rows, QStringLiteral("Wayland session:"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->style, MenuRowStyle::Note);
        EXPECT_EQ(note->title.toStdString(), c.note);
        EXPECT_EQ(note->tooltip.contains(QStringLiteral("choose an X11 session")), c.x11Advice)
            << note->tooltip.toStdString();
        // The quiet inputs carry the default context, so exactly one row, the Wayland note, is
        // added on top of the idle menu.
        EXPECT_EQ(rows.size(), buildStatusMenu(quietInputs()).size() + 1);
    }
}

// The permission rows say what is so on this desktop: the accessibility bus on or off (only "off"
// is the user's to act on), and the screen shown, asked for by the desktop, allowed there for good,
// or missing, which no row offers to grant.
TEST(StatusMenu, ThePermissionRowsSayWhatIsSoOnThisDesktop)
{
    // consentKept defaults to false, so only the cases that list a sixth value set it; cases with
    // an empty context run on X11.
    const struct
    {
        const char* name;
        ReadingContext context;
        bool accessibility;
        bool captureWorks;
        const char* accessibilityRow;
        const char* captureRow;
        bool consentKept = false;
    } cases[] = {
        { "X11", {}, true, true, "Accessibility: On [off] {on}", "Screen Capture: Available [off] {on}" },
        { "X11, accessibility off, no display", {}, false, false, "Accessibility: Off — Turn On…",
            "Screen Capture: Not Available [off]" },
        { "screen cast", { ReadingRoute::ScreenCast, false, true, DesktopKind::Gnome }, true, true,
            "Accessibility: On [off] {on}", "Screen Capture: Asked by the Desktop [off]" },
        { "screen cast, the desktop keeps the user's yes", { ReadingRoute::ScreenCast, false, true, DesktopKind::Gnome },
            true, true, "Accessibility: On [off] {on}", "Screen Capture: Allowed [off] {on}", true },
        { "sway", { ReadingRoute::ScreenCast, true, true, DesktopKind::Sway }, true, true,
            "Accessibility: On [off] {on}", "Screen Capture: Available [off] {on}" },
        { "focused text", { ReadingRoute::Focus, false, true, DesktopKind::Kde }, false, true,
            "Accessibility: Off — Turn On…", "Screen Capture: Asked by the Desktop [off]" },
        // A kept screen-sharing grant says nothing of the screenshots the focused-text route asks for.
        { "focused text, a screen-sharing grant kept", { ReadingRoute::Focus, false, true, DesktopKind::Kde }, false,
            true, "Accessibility: Off — Turn On…", "Screen Capture: Asked by the Desktop [off]", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuInputs in = quietInputs();
        in.context = c.context;
        in.accessibilityTrusted = c.accessibility;
        in.screenCaptureAllowed = c.captureWorks;
        in.screenCaptureConsentKept = c.consentKept;
        const auto rows = buildStatusMenu(in);
        const auto lines = outline(rows);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.accessibilityRow), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.captureRow), lines.end());
        // Whatever the titles say, the accessibility row is enabled only while accessibility is
        // off, and the screen capture row is never enabled. No title uses the word "Grant", even
        // though both rows carry Grant commands.
        EXPECT_EQ(findRow(rows, MenuCommand::GrantAccessibility)->enabled, !c.accessibility);
        EXPECT_FALSE(findRow(rows, MenuCommand::GrantScreenCapture)->enabled);
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("Grant"), std::string::npos) << line;
    }
}

// preparing enables Stop but not the three transport rows, and only the paused state renames Pause
// to Resume. A completed reading looks the same as idle.
TEST(StatusMenu, EnablesTheTransportRowsByState)
{
    const struct
    {
        const char* name;
        SessionState state;
        QString pauseTitle;
        bool transport;
        bool stop;
    } cases[] = {
        { "idle", SessionState::idle(), "Pause", false, false },
        { "preparing", SessionState::preparing(), "Pause", false, true },
        { "speaking", SessionState::speaking(), "Pause", true, true },
        { "paused", SessionState::paused(), "Resume", true, true },
        { "completed", SessionState::completed(ReadingEndReason::SelectionCompleted), "Pause", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuInputs in = quietInputs();
        in.state = c.state;
        const auto rows = buildStatusMenu(in);
        EXPECT_EQ(findRow(rows, MenuCommand::TogglePause)->title, c.pauseTitle);
        EXPECT_EQ(findRow(rows, MenuCommand::TogglePause)->enabled, c.transport);
        EXPECT_EQ(findRow(rows, MenuCommand::SkipBack)->enabled, c.transport);
        EXPECT_EQ(findRow(rows, MenuCommand::SkipForward)->enabled, c.transport);
        EXPECT_EQ(findRow(rows, MenuCommand::StopReading)->enabled, c.stop);
    }
}

TEST(StatusMenu, ShowsTheNoticesOnlyWhenThereIsSomethingToSay)
{
    StatusMenuInputs in = quietInputs();
    // Every notice field is set at once, so the order in which they land between "Open Dashboard…"
    // and the first separator can be checked.
    in.hint = "Point at text — reading in 2 s";
    in.appTip = "Hold the key longer to read";
    in.detail = "origin=ax precision=word";
    in.diagnosticsEnabled = true;
    in.hotkeyProblem = "Shift+Super+R is taken by another app";
    in.premiumStatus = "The relay is busy. Try later.";
    const auto rows = buildStatusMenu(in);
    const auto lines = outline(rows);
    // Nine lines: the hint takes the place of "Ready" in the status row, and the notices follow
    // it. The premium status title keeps the text up to its first full stop and adds an ellipsis,
    // so "The relay is busy. Try later." becomes "⚠︎ The relay is busy…", while the whole text
    // goes to the voices row's tooltip.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 9);
    EXPECT_EQ(head,
        (std::vector<std::string> { "Open Dashboard…", "---", "= Point at text — reading in 2 s",
            "Tip: Hold the key longer to read", "~ origin=ax precision=word",
            "~ ⚠︎ Shift+Super+R is taken by another app", "⚠︎ The relay is busy…", "---",
            "Read Selection, or Text at Pointer in 2 s" }));
    EXPECT_EQ(findRow(rows, MenuCommand::DismissTip)->tooltip, "Click to dismiss");
    EXPECT_EQ(findRow(rows, MenuCommand::ShowVoices)->tooltip, "The relay is busy. Try later.");

    // With no full stop, the whole text is kept and the ellipsis is still added.
    in.premiumStatus = "No sentence end here";
    EXPECT_EQ(findRow(buildStatusMenu(in), MenuCommand::ShowVoices)->title, "⚠︎ No sentence end here…");
    // The diagnostic note needs both diagnosticsEnabled and a non-empty detail; each half is
    // switched off in turn.
    in.diagnosticsEnabled = false;
    EXPECT_EQ(findTitled(buildStatusMenu(in), "origin="), nullptr);
    in.diagnosticsEnabled = true;
    in.detail.clear();
    EXPECT_EQ(findTitled(buildStatusMenu(in), "origin="), nullptr);
}

TEST(StatusMenu, CountsTheUnlistenedQueueAndOffersReportsOnlyWithAService)
{
    StatusMenuInputs in = quietInputs();
    // Three unlistened items put the count in the title and enable Play Queue.
    in.unlistened = 3;
    auto rows = buildStatusMenu(in);
    EXPECT_EQ(findRow(rows, MenuCommand::PlayQueue)->title, "Play Queue (3)");
    EXPECT_TRUE(findRow(rows, MenuCommand::PlayQueue)->enabled);
    // The report row appears only when canReport is set, and is disabled until there is a last
    // reading.
    EXPECT_EQ(findRow(rows, MenuCommand::ShowReport), nullptr) << "no service base URL";

    in.canReport = true;
    EXPECT_FALSE(findRow(buildStatusMenu(in), MenuCommand::ShowReport)->enabled) << "no last reading";
    in.hasLastReading = true;
    rows = buildStatusMenu(in);
    EXPECT_EQ(findRow(rows, MenuCommand::ShowReport)->title, "Report a Problem With the Last Reading…");
    EXPECT_TRUE(findRow(rows, MenuCommand::ShowReport)->enabled);
}

TEST(StatusMenu, LeavesOutTheRowsOfShortcutsTurnedOff)
{
    StatusMenuInputs in = quietInputs();
    // Dropping the save and hold keys removes the save note and the hold note. The toggle note
    // stays because readHotkey is still set.
    in.saveHotkey.reset();
    in.holdKey.reset();
    const auto lines = outline(buildStatusMenu(in));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Highlight text"), std::string::npos) << line;
        EXPECT_EQ(line.find("Hold "), std::string::npos) << line;
    }
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "~ Toggle shortcut: Shift+Super+R reads, or stops a reading (change in Settings)"), lines.end());
}

// The read row shows its hot key as the hot key is shown everywhere else (its Linux names, the key
// by the layout's symbol), never in a second form such as "Meta+Shift+R".
TEST(StatusMenu, GivesTheReadRowTheShortcutsText)
{
    // keyLabels maps key code 47 to ":" for every case, so only the French-layout case, whose key
    // code is 47, shows the layout's symbol in place of its own label.
    const struct
    {
        const char* name;
        HotkeyCombo combo;
        const char* expected;
    } cases[] = {
        { "shift-command-R", kRead, "Shift+Super+R" },
        { "control-option-S", kSave, "Ctrl+Alt+S" },
        { "option-space", { 49, HotkeyCombo::kOption, "⌥Space" }, "Alt+Space" },
        { "command-period on a French layout", { 47, HotkeyCombo::kCommand, "⌘." }, "Super+:" },
        { "a function key has no menu key", { 96, 0, "F5" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuInputs in = quietInputs();
        in.readHotkey = c.combo;
        in.keyLabels = { { 47, ":" } };
        const auto rows = buildStatusMenu(in);
        const MenuRow* read = findRow(rows, MenuCommand::ReadFromMenu);
        // keyText carries the shortcut's text while shortcut stays empty, so the row never gets a
        // key that works only while the menu is open. A function key gets empty text.
        EXPECT_EQ(read->keyText, QString::fromUtf8(c.expected));
        EXPECT_TRUE(read->shortcut.isEmpty());
        // The tooltip is built from shortcutText with the same labels, so the tooltip and keyText
        // cannot name the key in two ways.
        EXPECT_EQ(read->tooltip,
            QString("Uses the mouse position 2 seconds after you choose this. Faster: point and press ")
                + shortcutText(c.combo, in.keyLabels) + ".");
    }
}

TEST(StatusMenu, ShowsPermissionsAndTheLoginItem)
{
    // With accessibility off, the row is enabled and unchecked and offers to turn it on. An
    // enabled login item is checked and has no tooltip.
    StatusMenuInputs in = quietInputs();
    in.accessibilityTrusted = false;
    in.loginStatus = LoginItemStatus::Enabled;
    auto rows = buildStatusMenu(in);
    const MenuRow* ax = findRow(rows, MenuCommand::GrantAccessibility);
    EXPECT_EQ(ax->title, "Accessibility: Off — Turn On…");
    EXPECT_TRUE(ax->enabled);
    EXPECT_EQ(ax->check, MenuCheck::Off);
    EXPECT_EQ(findRow(rows, MenuCommand::ToggleLogin)->check, MenuCheck::On);
    EXPECT_TRUE(findRow(rows, MenuCommand::ToggleLogin)->tooltip.isEmpty());

    // An uninstalled copy disables the login row. A login status that needs approval shows as a
    // mixed check, and the tooltip says to install first.
    in.installed = false;
    in.loginStatus = LoginItemStatus::RequiresApproval;
    rows = buildStatusMenu(in);
    const MenuRow* login = findRow(rows, MenuCommand::ToggleLogin);
    EXPECT_FALSE(login->enabled);
    EXPECT_EQ(login->check, MenuCheck::Mixed);
    EXPECT_EQ(login->tooltip, "Install the app first (run scripts/install.sh).");
}

TEST(StatusMenu, OffersTheUsersLanguageVoicesAndThePaces)
{
    StatusMenuInputs in = quietInputs();
    // With "de-AT" first, the German voices are listed before the English one. Twenty-five extra
    // German voices push the total to 28, past kMenuVoiceLimit.
    in.preferredLanguages = { "de-AT", "en-US" };
    in.voiceIdentifier = "gmw/de";
    in.pace = PacePreset::Fast;
    in.measuredWPM = { { PacePreset::Fast, 231 } };
    in.voices = { { "gmw/de", "German", "de", "Default" }, { "gmw/de-x", "German (Swiss)", "de-CH", "Enhanced" },
        { "gmw/en-US", "English (America)", "en-US", "Default" } };
    for (int i = 0; i < 25; ++i) {
        in.voices.push_back({ "de-" + std::to_string(i), "Extra", "de", "Default" });
    }
    const auto rows = buildStatusMenu(in);
    const MenuRow* voice = findTitled(rows, "Voice");
    ASSERT_NE(voice, nullptr);
    const auto& items = voice->children;
    // The list is System Default, then at most kMenuVoiceLimit voices, then two closing rows, the
    // last of which opens Settings. The chosen voice is checked and System Default is not.
    ASSERT_EQ(items.size(), 1 + kMenuVoiceLimit + 2);
    EXPECT_EQ(items[0].title, "System Default");
    EXPECT_EQ(items[0].payload, std::nullopt);
    EXPECT_EQ(items[0].check, MenuCheck::Off);
    EXPECT_EQ(items[1].title, "German (de, Default)");
    EXPECT_EQ(items[1].payload, "gmw/de");
    EXPECT_EQ(items[1].check, MenuCheck::On);
    EXPECT_EQ(items[2].title, "German (Swiss) (de-CH, Enhanced)");
    EXPECT_EQ(items.back().title, "All Voices in Settings…");
    EXPECT_EQ(items.back().command, MenuCommand::ShowSettings);

    const MenuRow* pace = findTitled(rows, "Pace: ");
    ASSERT_NE(pace, nullptr);
    EXPECT_EQ(pace->title, "Pace: Fast");
    // Only the checked pace shows its measured speed ("Fast — 231 wpm"); the other presets show
    // their names alone.
    EXPECT_EQ(outline(pace->children),
        (std::vector<std::string> { "Slow", "Normal", "Fast — 231 wpm {on}", "Faster", "Very Fast", "Maximum", "---",
            "~ Changes apply from the next sentence" }));
    EXPECT_EQ(pace->children[4].payload, "veryFast");

    // With no chosen voice, System Default is checked. With no preferred language, only English
    // voices are offered: the default, the single English voice and the two closing rows make 4.
    in.voiceIdentifier.reset();
    in.preferredLanguages.clear(); // English then
    const auto fallback = findTitled(buildStatusMenu(in), "Voice")->children;
    EXPECT_EQ(fallback[0].check, MenuCheck::On);
    EXPECT_EQ(fallback[1].title, "English (America) (en-US, Default)");
    EXPECT_EQ(fallback.size(), 4u);
}

TEST(StatusMenu, HelpTextFollowsTheShortcutsAndTheService)
{
    // Label 50→"²" replaces the hold key's symbol but keeps the rest of kHold's label, giving "²
    // (key below Esc)". Each set key adds its own bullet, and the flag false gives the ElevenLabs
    // closing line.
    EXPECT_EQ(helpText(kRead, kHold, kPause, kSave, false, { { 50, "²" } }).toStdString(),
        "• Reading key ² (key below Esc): hold it to read, release to stop. Double-tap it to keep reading; tap again "
        "to stop.\n"
        "• Point the mouse at (or just left of) any text and press Shift+Super+R. Reading starts there and continues "
        "forward. "
        "Nothing scrolls.\n"
        "• Select text first to hear only the selection.\n"
        "• Alt+P pauses/resumes. Pressing Shift+Super+R during a reading stops it.\n"
        "• When an app exposes no text, on-device OCR reads the visible text only and stops at “End of visible "
        "text”.\n\n"
        "• Highlight text and press Ctrl+Alt+S to save it to your queue for later.\n\n"
        "Everything runs locally with built-in voices. Nothing is uploaded unless you turn on ElevenLabs.");

    // With the hold, pause and save keys absent, the hold bullet is gone, the pause sentence keeps
    // only the stop clause, and the save bullet speaks of "the save shortcut". Setting the flag
    // switches to the closing line about online voices, word fixes and reports.
    const QString bare = helpText(kRead, std::nullopt, std::nullopt, std::nullopt, true, {});
    EXPECT_TRUE(bare.startsWith("• Point the mouse at"));
    EXPECT_TRUE(bare.contains("• Pressing Shift+Super+R during a reading stops it."));
    EXPECT_TRUE(bare.contains("press the save shortcut to save it"));
    EXPECT_TRUE(bare.endsWith("Nothing is uploaded unless you turn on an online voice, share a word fix or send a "
                              "report."));
}

} // namespace
} // namespace sayloft
