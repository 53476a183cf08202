/*
 * Builds the status menu as a tree of MenuRow values from one StatusMenuInputs, and builds the
 * help text from the configured shortcuts. It acts on nothing itself: each row carries a
 * MenuCommand, and voice and pace rows also carry a payload, for whoever shows the menu to act on.
 * Small helpers fix each row style's enabled flag and command, voiceMenu and paceMenu fill the two
 * submenus, and buildStatusMenu puts the rows in one fixed order.
 */
#include "shell/StatusMenu.h"

#include "common/PermissionTexts.h"
#include "common/WaylandGuide.h"

namespace sayloft {

namespace {

// The warning sign is followed by a variation selector that asks for its text form rather than an
// emoji, then a space; it is put in front of warning rows.
const QString kWarning = QStringLiteral("\u26A0\uFE0E ");

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Each row is made here, so style, title, enabled and command are always set together; check,
// payload, tooltip and keyText keep MenuRow's defaults unless a caller sets them afterwards.
MenuRow row(MenuRowStyle style, QString title, bool enabled, MenuCommand command)
{
    MenuRow made;
    made.style = style;
    made.title = std::move(title);
    made.enabled = enabled;
    made.command = command;
    return made;
}

// Separators, status rows and notes are disabled and carry None. Submenus are enabled but also
// carry None, since their commands live on their children.
MenuRow separator()
{
    return row(MenuRowStyle::Separator, {}, false, MenuCommand::None);
}

MenuRow action(QString title, MenuCommand command, bool enabled = true)
{
    return row(MenuRowStyle::Action, std::move(title), enabled, command);
}

MenuRow status(QString title)
{
    return row(MenuRowStyle::Status, std::move(title), false, MenuCommand::None);
}

MenuRow note(QString title)
{
    return row(MenuRowStyle::Note, std::move(title), false, MenuCommand::None);
}

MenuRow submenu(QString title)
{
    return row(MenuRowStyle::Submenu, std::move(title), true, MenuCommand::None);
}

// Takes the first two characters of the first preferred language, or "en" when the list is empty:
// "de-DE" gives "de". An entry shorter than two characters is used whole.
QString firstLanguagePrefix(const std::vector<std::string>& preferred)
{
    const std::string first = preferred.empty() ? std::string("en") : preferred.front();
    return text(first.substr(0, 2));
}

// "System Default" is followed by matching voices in the order of in.voices, each with its id as
// payload. Voices in other languages or past the limit are reached only through the last item,
// which opens the settings.
MenuRow voiceMenu(const StatusMenuInputs& in)
{
    MenuRow menu = submenu(QStringLiteral("Voice"));
    MenuRow systemDefault = action(QStringLiteral("System Default"), MenuCommand::PickVoice);
    // The default row is checked only when voiceIdentifier holds nothing.
    systemDefault.check = in.voiceIdentifier ? MenuCheck::Off : MenuCheck::On;
    menu.children.push_back(systemDefault);

    const QString prefix = firstLanguagePrefix(in.preferredLanguages);
    std::size_t kept = 0;
    for (const VoiceInfo& voice : in.voices) {
        // The limit is tested before the language, so it counts voices kept, not voices looked at.
        if (kept == kMenuVoiceLimit) {
            break;
        }
        // The prefix match is case-sensitive: "en" keeps "en-GB" and "en_US".
        if (!text(voice.language).startsWith(prefix)) {
            continue;
        }
        ++kept;
        MenuRow item = action(
            text(voice.name) + " (" + text(voice.language) + ", " + text(voice.quality) + ")", MenuCommand::PickVoice);
        item.payload = voice.id;
        item.check = in.voiceIdentifier == voice.id ? MenuCheck::On : MenuCheck::Off;
        menu.children.push_back(item);
    }
    menu.children.push_back(separator());
    menu.children.push_back(action(QStringLiteral("All Voices in Settings…"), MenuCommand::ShowSettings));
    return menu;
}

// The submenu's title names the current pace. Each preset gets a row in kAllPacePresets order,
// with a measured rate appended where one exists, as in " — 180 wpm".
MenuRow paceMenu(const StatusMenuInputs& in)
{
    MenuRow menu = submenu(QStringLiteral("Pace: ") + text(std::string(label(in.pace))));
    for (PacePreset preset : kAllPacePresets) {
        QString title = text(std::string(label(preset)));
        if (auto measured = in.measuredWPM.find(preset); measured != in.measuredWPM.end()) {
            title += QStringLiteral(" — %1 wpm").arg(measured->second);
        }
        MenuRow item = action(title, MenuCommand::PickPace);
        // The payload is the preset's stored name from toString, not the label shown, so whatever
        // reads the payload back must use the stored names.
        item.payload = std::string(toString(preset));
        item.check = preset == in.pace ? MenuCheck::On : MenuCheck::Off;
        menu.children.push_back(item);
    }
    menu.children.push_back(separator());
    menu.children.push_back(note(QStringLiteral("Changes apply from the next sentence")));
    return menu;
}

} // namespace

std::vector<MenuRow> buildStatusMenu(const StatusMenuInputs& in)
{
    using Kind = SessionState::Kind;
    const Kind kind = in.state.kind();
    // Pause and the two skip rows are enabled only while speaking or paused; Stop instead follows
    // the state's isActive.
    const bool transport = kind == Kind::Speaking || kind == Kind::Paused;
    const QString readDisplay = shortcutText(in.readHotkey, in.keyLabels);

    std::vector<MenuRow> rows;
    // No row shows a key that works only while the menu is open: the menu names global keys alone.
    rows.push_back(action(QStringLiteral("Open Dashboard…"), MenuCommand::ShowDashboard));
    rows.push_back(separator());
    // A hint, when given, replaces the state's own status text.
    rows.push_back(status(in.hint ? *in.hint : text(in.state.statusText())));
    if (in.appTip) {
        MenuRow tip = action(QStringLiteral("Tip: ") + *in.appTip, MenuCommand::DismissTip);
        tip.tooltip = QStringLiteral("Click to dismiss");
        rows.push_back(tip);
    }
    // The detail line shows only with diagnostics on and a non-empty detail.
    if (in.diagnosticsEnabled && !in.detail.isEmpty()) {
        rows.push_back(note(in.detail));
    }
    if (in.hotkeyProblem) {
        rows.push_back(note(kWarning + *in.hotkeyProblem));
    }
    if (in.premiumStatus) {
        const QString& whole = *in.premiumStatus;
        // Only the first sentence, up to ". ", is shown, followed by an ellipsis, and the whole
        // text goes into the tooltip. For example, "Limit reached. Try later." shows "Limit
        // reached…". Without ". ", the whole text is shown followed by the ellipsis.
        const qsizetype sentenceEnd = whole.indexOf(QStringLiteral(". "));
        MenuRow relay = action(kWarning + (sentenceEnd < 0 ? whole : whole.left(sentenceEnd)) + QStringLiteral("…"),
            MenuCommand::ShowVoices);
        relay.tooltip = whole;
        rows.push_back(relay);
    }
    rows.push_back(separator());

    MenuRow read = action(WaylandGuide::menuReadTitle(in.context), MenuCommand::ReadFromMenu);
    // In pointer mode, the tooltip explains the two-second delay and names the faster read
    // shortcut; otherwise WaylandGuide explains how reading works in this session.
    read.tooltip = in.context.atPointer()
        ? QStringLiteral("Uses the mouse position 2 seconds after you choose this. Faster: point and press ")
            + readDisplay + QStringLiteral(".")
        : WaylandGuide::howReadingWorks(in.context);
    // The key a menu item can show (not a function key): the read shortcut's text.
    if (!in.readHotkey.keyEquivalent().empty()) {
        read.keyText = readDisplay;
    }
    rows.push_back(read);
    // The title follows the Paused state, and the enabled flag follows the transport condition
    // above.
    rows.push_back(action(kind == Kind::Paused ? QStringLiteral("Resume") : QStringLiteral("Pause"),
        MenuCommand::TogglePause, transport));
    rows.push_back(action(QStringLiteral("Previous Sentence"), MenuCommand::SkipBack, transport));
    rows.push_back(action(QStringLiteral("Next Sentence"), MenuCommand::SkipForward, transport));
    rows.push_back(action(QStringLiteral("Stop"), MenuCommand::StopReading, in.state.isActive()));
    rows.push_back(separator());

    // With nothing unlistened, the row keeps the PlayQueue command but is disabled and retitled.
    rows.push_back(in.unlistened > 0
            ? action(QStringLiteral("Play Queue (%1)").arg(in.unlistened), MenuCommand::PlayQueue)
            : action(QStringLiteral("Queue Is Empty"), MenuCommand::PlayQueue, false));
    if (in.saveHotkey) {
        rows.push_back(note(QStringLiteral("Highlight text and press ") + shortcutText(*in.saveHotkey, in.keyLabels)
            + QStringLiteral(" to save it to the queue")));
    }
    rows.push_back(action(QStringLiteral("Open Queue…"), MenuCommand::ShowQueue));
    // The report row appears only when reporting is possible, and it is enabled only when there is
    // a last reading to report.
    if (in.canReport) {
        rows.push_back(action(
            QStringLiteral("Report a Problem With the Last Reading…"), MenuCommand::ShowReport, in.hasLastReading));
    }
    rows.push_back(separator());

    rows.push_back(voiceMenu(in));
    rows.push_back(paceMenu(in));
    if (in.holdKey) {
        rows.push_back(note(QStringLiteral("Hold ") + shortcutText(*in.holdKey, in.keyLabels)
            + QStringLiteral(" to read · double-tap to keep reading")));
    }
    rows.push_back(note(QStringLiteral("Toggle shortcut: ") + readDisplay
        + QStringLiteral(" reads, or stops a reading (change in Settings)")));
    // The session note appears only under Wayland, and it gets the X11 advice as its tooltip only
    // when reading does not start at the pointer.
    if (in.context.wayland()) {
        MenuRow session = note(WaylandGuide::tooltipLine(in.context));
        if (!in.context.atPointer())
            session.tooltip = WaylandGuide::x11Advice();
        rows.push_back(session);
    }
    rows.push_back(separator());

    // What is so on this desktop: the accessibility bus on or off, and whether the screen is shown,
    // asked for by the desktop, or missing; only turning accessibility on is the user's to do here.
    MenuRow accessibility = action(PermissionTexts::accessibilityMenuTitle(in.accessibilityTrusted),
        MenuCommand::GrantAccessibility, !in.accessibilityTrusted);
    accessibility.check = in.accessibilityTrusted ? MenuCheck::On : MenuCheck::Off;
    rows.push_back(accessibility);
    const ScreenCaptureAccess access
        = screenCaptureAccess(
            in.context, in.screenCaptureAllowed, in.screenCaptureConsentKept, in.screenCaptureRefused);
    // The screen capture row is always disabled; its check mark and tooltip only report the
    // current access.
    MenuRow capture
        = action(PermissionTexts::screenCaptureMenuTitle(access), MenuCommand::GrantScreenCapture, false);
    capture.check = isScreenCaptureReady(access) ? MenuCheck::On : MenuCheck::Off;
    capture.tooltip = PermissionTexts::screenCaptureDetail(in.context, access);
    rows.push_back(capture);
    MenuRow login = action(QStringLiteral("Start at Login"), MenuCommand::ToggleLogin, in.installed);
    // Enabled maps to On, RequiresApproval to Mixed, and every other status to Off. The row is
    // disabled until the app is installed.
    login.check = in.loginStatus == LoginItemStatus::Enabled  ? MenuCheck::On
        : in.loginStatus == LoginItemStatus::RequiresApproval ? MenuCheck::Mixed
                                                              : MenuCheck::Off;
    if (!in.installed) {
        login.tooltip = QStringLiteral("Install the app first (run scripts/install.sh).");
    }
    rows.push_back(login);
    rows.push_back(action(QStringLiteral("Setup Guide…"), MenuCommand::ShowSetup));
    rows.push_back(action(QStringLiteral("How to Use…"), MenuCommand::ShowHelp));
    rows.push_back(action(QStringLiteral("Settings…"), MenuCommand::ShowSettings));
    rows.push_back(separator());
    rows.push_back(action(QStringLiteral("Quit Sayloft"), MenuCommand::Quit));
    return rows;
}

// The text takes one of two shapes. With a non-empty keylessStart, that text replaces every
// shortcut line. Otherwise the hold key line appears only with a hold key, the pause key is named
// only when set, and the save line falls back to generic words. Either shape ends with the privacy
// sentence chosen by hasService.
QString helpText(const HotkeyCombo& readHotkey, const std::optional<HotkeyCombo>& holdKey,
    const std::optional<HotkeyCombo>& pauseHotkey, const std::optional<HotkeyCombo>& saveHotkey, bool hasService,
    const KeyLabels& labels, const QString& keylessStart)
{
    const QString read = shortcutText(readHotkey, labels);
    QString help;
    // The OCR line ends in a blank line, which sets the privacy sentence apart in the keyless
    // shape.
    const QString ocr = QStringLiteral("• When an app exposes no text, on-device OCR reads the visible text only and "
                                       "stops at “End of visible text”.\n\n");
    if (!keylessStart.isEmpty()) {
        help += keylessStart + QLatin1Char('\n');
        help += QStringLiteral("• Select text first to hear only the selection.\n");
        help += ocr;
    } else {
        if (holdKey) {
            help += QStringLiteral("• Reading key ") + shortcutText(*holdKey, labels)
                + QStringLiteral(
                    ": hold it to read, release to stop. Double-tap it to keep reading; tap again to stop.\n");
        }
        help += QStringLiteral("• Point the mouse at (or just left of) any text and press ") + read
            + QStringLiteral(". Reading starts there and continues forward. Nothing scrolls.\n");
        help += QStringLiteral("• Select text first to hear only the selection.\n");
        // The bullet is opened before the optional pause sentence, so the pause sentence and the
        // stop sentence share one line.
        help += QStringLiteral("• ");
        if (pauseHotkey) {
            help += shortcutText(*pauseHotkey, labels) + QStringLiteral(" pauses/resumes. ");
        }
        help += QStringLiteral("Pressing ") + read + QStringLiteral(" during a reading stops it.\n");
        help += ocr;
        help += QStringLiteral("• Highlight text and press ")
            + (saveHotkey ? shortcutText(*saveHotkey, labels) : QStringLiteral("the save shortcut"))
            + QStringLiteral(" to save it to your queue for later.\n\n");
    }
    // With a service configured, text can leave the computer in three ways; the sentence must say so.
    help += hasService ? QStringLiteral("Everything runs locally with built-in voices. Nothing is uploaded unless you "
                                        "turn on an online voice, share a word fix or send a report.")
                       : QStringLiteral("Everything runs locally with built-in voices. Nothing is uploaded unless you "
                                        "turn on ElevenLabs.");
    return help;
}

} // namespace sayloft
