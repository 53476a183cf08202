#include "common/ReadingKeyPresentation.h"

#include "common/WaylandGuide.h"

namespace sayloft {

namespace {

// The tray's read item, by the first words of its title, which works wherever no key does.
QString trayRead(SessionKind session)
{
    return QStringLiteral("choose \u201C") + WaylandGuide::menuReadTitle(session).section(QLatin1Char(','), 0, 0)
        + QStringLiteral("\u2026\u201D in Sayloft's tray menu");
}

// The practice paragraph where no key is held: `start` says what starts the reading.
QString practiceWithout(SessionKind session, const QString& start)
{
    if (session == SessionKind::X11)
        return QStringLiteral("This is a paragraph to practise on. Point anywhere in it and ") + start
            + QStringLiteral(". Reading starts at the word you point at and continues to the end. Nothing on your "
                             "screen moves.");
    return QStringLiteral("This is a paragraph to practise on. Click anywhere in it and ") + start
        + QStringLiteral(". Reading starts at the word with the text cursor and continues to the end; highlight some "
                         "words and only they are read.");
}

QString holdCaption()
{
    return QStringLiteral("Hold to read while held, release to stop. Double-tap to keep reading; tap again to stop. A "
                          "single quick tap does nothing.");
}

} // namespace

ReadingKeyPresentation readingKeyPresentation(const ReadingKeyState& state)
{
    ReadingKeyPresentation shown;
    const SessionKind session = state.session;
    shown.homeTail = QStringLiteral("to listen. Highlight first to hear only the highlight.");
    switch (state.route) {
    case ReadingKeyRoute::Grab:
    case ReadingKeyRoute::PortalActive:
    case ReadingKeyRoute::CustomShortcut: {
        shown.key = state.key;
        const bool held = state.held && state.route != ReadingKeyRoute::CustomShortcut;
        const QString verb = held ? QStringLiteral("hold") : QStringLiteral("press");
        // The guide's words name the way of pointing; the verb follows how the key works.
        const auto withVerb = [&](QString line) {
            if (!held && line.endsWith(QStringLiteral("hold"))) {
                line.chop(4);
                line += verb;
            }
            return line;
        };
        shown.leadLine = WaylandGuide::leadLine(session);
        shown.practiceLine = withVerb(WaylandGuide::practiceLine(session));
        shown.practiceParagraph = WaylandGuide::practiceParagraph(session);
        if (!held) {
            // A key that runs the read command once: nothing happens when it is let go.
            shown.leadLine.replace(QStringLiteral("hold one key"), QStringLiteral("press one key"));
            shown.practiceParagraph = practiceWithout(session, QStringLiteral("press the reading key"));
        }
        shown.idleHint = withVerb(WaylandGuide::idleHint(session));
        shown.homeHint = withVerb(WaylandGuide::homeHint(session));
        shown.emptyHistoryHint = withVerb(WaylandGuide::emptyHistoryHint(session));
        if (state.route == ReadingKeyRoute::Grab) {
            shown.caption = holdCaption()
                + QStringLiteral(" While set, this key doesn't type its character in other apps")
                + (state.shiftNote.isEmpty() ? QStringLiteral(".")
                                             : QStringLiteral(" (") + state.shiftNote + QStringLiteral(")."));
        } else if (state.route == ReadingKeyRoute::PortalActive) {
            shown.caption = (held ? holdCaption() + QLatin1Char(' ') : QString())
                + QStringLiteral("The desktop gave Sayloft this shortcut: ") + state.key
                + QStringLiteral(". Change it in the desktop's keyboard shortcut settings.");
        } else {
            shown.caption = QStringLiteral("A desktop shortcut, ") + state.key
                + QStringLiteral(", runs Sayloft's read command: press it to read.");
        }
        if (session == SessionKind::Wayland && !held) {
            shown.helpLine = QStringLiteral("\u2022 Highlight or click into text and press ") + state.key
                + QStringLiteral(" to read.");
        }
        return shown;
    }
    case ReadingKeyRoute::PortalRefused:
    case ReadingKeyRoute::None:
        break;
    }
    // No key reads here: every place names what does.
    shown.leadLine = (session == SessionKind::X11 ? QStringLiteral("Point at words")
                                                  : QStringLiteral("Highlight words or click into them"))
        + QStringLiteral(", and Sayloft reads them aloud. Two quick steps first.");
    shown.practiceParagraph = practiceWithout(session, trayRead(session));
    if (session == SessionKind::X11) {
        shown.practiceLine = QStringLiteral("Point at the paragraph below, then ") + trayRead(session);
        shown.idleHint = QStringLiteral("Point at text, then ") + trayRead(session);
        shown.homeHint = QStringLiteral("Point at any text, then ") + trayRead(session);
        shown.emptyHistoryHint = QStringLiteral("Point at a paragraph in any app, then ") + trayRead(session);
    } else {
        shown.practiceLine = QStringLiteral("Highlight or click into the paragraph below, then ") + trayRead(session);
        shown.idleHint = QStringLiteral("Highlight or click into text, then ") + trayRead(session);
        shown.homeHint = QStringLiteral("Highlight or click into any text, then ") + trayRead(session);
        shown.emptyHistoryHint
            = QStringLiteral("Highlight or click into a paragraph in any app, then ") + trayRead(session);
    }
    const QString why = state.route != ReadingKeyRoute::PortalRefused
        ? QStringLiteral("This desktop gives Sayloft no global keys, so no key reads here.")
        : state.portalServiceMissing
        ? QStringLiteral("This desktop's shortcut portal has no shortcut service behind it, so no key reads here.")
        : QStringLiteral("The desktop gave Sayloft no shortcut, so no key reads here.");
    shown.caption = why + QStringLiteral(" To read, highlight or click into text and ") + trayRead(session)
        + QStringLiteral(", or set up a key for Sayloft's read command as shown below.");
    shown.helpLine = QStringLiteral("\u2022 No key reads in this session: highlight or click into text and ")
        + trayRead(session) + QStringLiteral(", or bind \u201C") + WaylandGuide::kReadCommand
        + QStringLiteral("\u201D to a key in the desktop's keyboard shortcut settings.");
    return shown;
}

} // namespace sayloft
