#include "common/ReadingKeyPresentation.h"

namespace sayloft {

namespace {

// The tray's read item, by the first words of its title; named only where a tray shows it.
QString trayRead(const ReadingContext& context)
{
    return QStringLiteral("choose \u201C") + WaylandGuide::menuReadTitle(context).section(QLatin1Char(','), 0, 0)
        + QStringLiteral("\u2026\u201D in Sayloft's tray menu");
}

// The practice paragraph where no key is held: `start` says what starts the reading, `end` what
// stops it (empty: it reads to the end).
QString practiceWithout(const ReadingContext& context, const QString& start, const QString& end = {})
{
    QString text;
    if (context.atPointer())
        text = QStringLiteral("This is a paragraph to practise on. Point anywhere in it and ") + start
            + QStringLiteral(". Reading starts at the word you point at and continues to the end.");
    else
        text = QStringLiteral("This is a paragraph to practise on. Click anywhere in it and ") + start
            + QStringLiteral(". Reading starts at the word with the text cursor and continues to the end; highlight "
                             "some words and only they are read.");
    if (!end.isEmpty())
        text += QLatin1Char(' ') + end;
    if (context.atPointer())
        text += QStringLiteral(" Nothing on your screen moves.");
    return text;
}

// What a quick tap of a held key is heard to do. Speech starts at the press only with instant start,
// and is heard only where the text is found before the key's release arrives: on X11 it is; through
// a shortcuts portal the release may come late (KDE), and a tap may sound briefly or not; through
// sway's bindings the pointed words are found well after the release, and the tap's reading is
// dropped before it speaks.
enum class TapSound { Brief, MaybeBrief, None };

TapSound tapSound(const ReadingKeyState& state)
{
    if (!state.instantStart)
        return TapSound::None;
    if (!state.context.wayland())
        return TapSound::Brief;
    return state.route == ReadingKeyRoute::PortalActive ? TapSound::MaybeBrief : TapSound::None;
}

QString holdCaption(const ReadingKeyState& state)
{
    QString tap;
    switch (tapSound(state)) {
    case TapSound::Brief:
        tap = QStringLiteral("A single quick tap makes a brief sound, then stops.");
        break;
    case TapSound::MaybeBrief:
        tap = QStringLiteral("A single quick tap may make a brief sound, then stops.");
        break;
    case TapSound::None:
        tap = QStringLiteral("A single quick tap does nothing.");
        break;
    }
    return QStringLiteral("Hold to read while held, release to stop. Double-tap to keep reading; tap again to stop. ")
        + tap;
}

// What "Start speaking instantly" changes where a key is held, and says so where none is.
QString instantStartCaption(const ReadingKeyState& state, bool held)
{
    if (!held)
        return QStringLiteral("For a reading key that is held down. The key here is pressed once, so this changes "
                              "nothing.");
    if (!state.context.wayland())
        return QStringLiteral("On: speech starts the moment you press the key; an accidental quick tap makes a brief "
                              "sound. Off: waits 0.15 s to confirm a hold, so quick taps are silent.");
    if (state.route == ReadingKeyRoute::PortalActive)
        return QStringLiteral("On: speech starts as soon as the text is found; an accidental quick tap may make a "
                              "brief sound. Off: waits 0.15 s to confirm a hold, so quick taps are silent.");
    return QStringLiteral("On: speech starts as soon as the text is found. Off: it also waits until the key has been "
                          "held 0.15 s. The text is found after a quick tap's release, so quick taps are silent "
                          "either way.");
}

const QString kPressAgain = QStringLiteral("press it to read, and again to stop");

// The words where a key reads: held, or pressed once to start and again to stop.
ReadingKeyPresentation withKey(const ReadingKeyState& state)
{
    const ReadingContext& context = state.context;
    ReadingKeyPresentation shown;
    shown.key = state.key;
    const bool held = state.held && state.route != ReadingKeyRoute::CustomShortcut;
    // The guide's words name the way of pointing; the verb follows how the key works.
    const auto withVerb = [held](QString line) {
        if (!held && line.endsWith(QStringLiteral("hold"))) {
            line.chop(4);
            line += QStringLiteral("press");
        }
        return line;
    };
    shown.leadLine = WaylandGuide::leadLine(context);
    shown.practiceLine = withVerb(WaylandGuide::practiceLine(context));
    shown.practiceParagraph = WaylandGuide::practiceParagraph(context);
    if (!held) {
        // A key that runs the read command: a press starts a reading, the next one stops it.
        shown.leadLine.replace(QStringLiteral("hold one key"), QStringLiteral("press one key"));
        shown.practiceParagraph = practiceWithout(
            context, QStringLiteral("press the reading key"), QStringLiteral("Press it again and it stops."));
    }
    shown.idleHint = withVerb(WaylandGuide::idleHint(context));
    shown.homeHint = withVerb(WaylandGuide::homeHint(context));
    shown.emptyHistoryHint = withVerb(WaylandGuide::emptyHistoryHint(context));
    switch (state.route) {
    case ReadingKeyRoute::Grab:
        shown.caption = holdCaption(state)
            + QStringLiteral(" While set, this key doesn't type its character in other apps")
            + (state.shiftNote.isEmpty() ? QStringLiteral(".")
                                         : QStringLiteral(" (") + state.shiftNote + QStringLiteral(")."));
        break;
    case ReadingKeyRoute::PortalActive:
        shown.caption = held ? holdCaption(state) + QStringLiteral(" The desktop gave Sayloft this "
                                                                                "shortcut: ")
                + state.key + QLatin1Char('.')
                             : QStringLiteral("The desktop gave Sayloft this shortcut, ") + state.key
                + QStringLiteral(": ") + kPressAgain + QLatin1Char('.');
        shown.caption += QStringLiteral(" Change it in the desktop's keyboard shortcut settings.");
        break;
    default:
        shown.caption = QStringLiteral("A desktop shortcut, ") + state.key
            + QStringLiteral(", runs Sayloft's read command: ") + kPressAgain + QLatin1Char('.');
        break;
    }
    if (context.wayland() && !held) {
        shown.helpLine = QStringLiteral("\u2022 ") + WaylandGuide::pointAt(context, QStringLiteral("text"))
            + QStringLiteral(" and press ") + state.key + QStringLiteral(" to read; press it again to stop.");
    }
    return shown;
}

// sway's own bindings feed the key to the program, which cannot see them: every place names the
// key the config binds.
ReadingKeyPresentation swayKey(const ReadingKeyState& state)
{
    const ReadingContext& context = state.context;
    const QString key = QStringLiteral("the key your sway config binds to Sayloft");
    ReadingKeyPresentation shown;
    shown.leadLine = WaylandGuide::leadLine(context);
    shown.practiceLine = WaylandGuide::practiceLine(context) + QLatin1Char(' ') + key;
    shown.practiceParagraph = WaylandGuide::practiceParagraph(context);
    shown.idleHint = WaylandGuide::idleHint(context) + QLatin1Char(' ') + key;
    shown.homeHint = WaylandGuide::homeHint(context) + QLatin1Char(' ') + key;
    shown.emptyHistoryHint = WaylandGuide::emptyHistoryHint(context) + QLatin1Char(' ') + key;
    shown.caption = QStringLiteral("sway gives programs no keys of their own: two lines in its config bind one to "
                                   "Sayloft, as below. ")
        + holdCaption(state);
    shown.helpLine = QStringLiteral("\u2022 ") + WaylandGuide::pointAt(context, QStringLiteral("text"))
        + QStringLiteral(" and hold ") + key
        + QStringLiteral(" (Settings \u203A Shortcuts shows the two lines) to read, release to stop. Double-tap it to "
                         "keep reading; tap again to stop.");
    return shown;
}

// No key reads: every place names what does, the tray's read item where a tray shows it, else a
// key to be set up for the read command.
ReadingKeyPresentation withoutKey(const ReadingKeyState& state)
{
    const ReadingContext& context = state.context;
    ReadingKeyPresentation shown;
    shown.leadLine = (context.atPointer() ? QStringLiteral("Point at words")
                                          : QStringLiteral("Highlight words or click into them"))
        + QStringLiteral(", and Sayloft reads them aloud.");
    const QString why = state.route != ReadingKeyRoute::PortalRefused
        ? QStringLiteral("This desktop gives Sayloft no global keys, so no key reads here.")
        : state.portalServiceMissing
        ? QStringLiteral("This desktop's shortcut portal has no shortcut service behind it, so no key reads here.")
        : QStringLiteral("The desktop gave Sayloft no shortcut, so no key reads here.");
    if (context.trayVisible) {
        const QString then = QStringLiteral(", then ") + trayRead(context);
        shown.practiceParagraph = practiceWithout(context, trayRead(context));
        shown.practiceLine = WaylandGuide::pointAt(context, QStringLiteral("the paragraph below")) + then;
        shown.idleHint = WaylandGuide::pointAt(context, QStringLiteral("text")) + then;
        shown.homeHint = WaylandGuide::pointAt(context, QStringLiteral("any text")) + then;
        shown.emptyHistoryHint = WaylandGuide::pointAt(context, QStringLiteral("a paragraph in any app")) + then;
        shown.caption = why + QStringLiteral(" To read, ")
            + WaylandGuide::pointAt(context, QStringLiteral("text")).toLower() + QStringLiteral(" and ")
            + trayRead(context) + QStringLiteral(", or set up a key for Sayloft's read command as shown below.");
        shown.helpLine = QStringLiteral("\u2022 No key reads in this session: ")
            + WaylandGuide::pointAt(context, QStringLiteral("text")).toLower() + QStringLiteral(" and ")
            + trayRead(context) + QStringLiteral(", or bind \u201C") + WaylandGuide::kReadCommand
            + QStringLiteral("\u201D to a key in the desktop's keyboard shortcut settings.");
        return shown;
    }
    // No tray to choose from: a key for the read command is the way to read.
    const QString setUp = QStringLiteral("First give Sayloft's read command a key");
    shown.practiceParagraph = practiceWithout(
        context, QStringLiteral("press the key you gave Sayloft's read command"), QStringLiteral("Press it again and "
                                                                                                 "it stops."));
    shown.practiceLine = setUp + QStringLiteral(" (on the left), then ")
        + WaylandGuide::pointAt(context, QStringLiteral("the paragraph below")).toLower()
        + QStringLiteral(" and press it");
    shown.idleHint = setUp + QStringLiteral(" in Settings \u203A Shortcuts");
    shown.homeHint = shown.idleHint + QStringLiteral(", then ")
        + WaylandGuide::pointAt(context, QStringLiteral("any text")).toLower() + QStringLiteral(" and press it");
    shown.emptyHistoryHint = shown.homeHint;
    shown.caption = why + QStringLiteral(" To read, set up a key for Sayloft's read command as shown below: ")
        + kPressAgain + QLatin1Char('.');
    shown.helpLine = QStringLiteral("\u2022 No key reads in this session yet: give Sayloft's read command, \u201C")
        + WaylandGuide::kReadCommand
        + QStringLiteral("\u201D, a key in the desktop's keyboard shortcut settings (Settings \u203A Shortcuts "
                         "shows how), then ")
        + WaylandGuide::pointAt(context, QStringLiteral("text")).toLower()
        + QStringLiteral(" and press it to read; press it again to stop.");
    return shown;
}

} // namespace

ReadingKeyPresentation readingKeyPresentation(const ReadingKeyState& state)
{
    ReadingKeyPresentation shown;
    bool held = false; // a key is held to read
    switch (state.route) {
    case ReadingKeyRoute::Grab:
    case ReadingKeyRoute::PortalActive:
    case ReadingKeyRoute::CustomShortcut:
        shown = withKey(state);
        held = state.held && state.route != ReadingKeyRoute::CustomShortcut;
        break;
    case ReadingKeyRoute::PortalRefused:
    case ReadingKeyRoute::None:
        held = state.context.desktop == DesktopKind::Sway;
        shown = held ? swayKey(state) : withoutKey(state);
        break;
    }
    shown.homeTail = QStringLiteral("to listen. Highlight first to hear only the highlight.");
    shown.instantStartCaption = instantStartCaption(state, held);
    if (!state.saveKey) {
        shown.saveHint = state.route == ReadingKeyRoute::PortalActive
            ? QStringLiteral("The desktop gave Sayloft no key to save a highlight to the queue; give it one in the "
                             "desktop's keyboard shortcut settings.")
            : QStringLiteral("This desktop gives Sayloft no key to save a highlight to the queue.");
    }
    return shown;
}

} // namespace sayloft
