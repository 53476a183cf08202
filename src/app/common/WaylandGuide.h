#pragma once

#include "session/DesktopKind.h"
#include "session/SessionKind.h"

#include <QString>

namespace sayloft {

// What the program tells its user about a Wayland session, in one place for the tray, the settings,
// the setup guide and the self test: what works there, how to read, how to bind the reading command
// on each desktop, and how to read at the pointer again; and the words that say how reading starts,
// which differ between the two kinds of session. Plain texts; pure functions.
namespace WaylandGuide {

// The command a desktop's own shortcut binds.
inline const QString kReadCommand = QStringLiteral("sayloft --read");

// One line for the tray's tooltip.
QString tooltipLine();
// The tray menu's read item in a Wayland session.
QString menuReadTitle();
// The tray menu's read item in `session`.
QString menuReadTitle(SessionKind session);
// What reading does in a Wayland session: one or two sentences.
QString howReadingWorks();
// The read command with the program's full path (`programPath`), quoted for a shell where it needs
// it, as a desktop's shortcut runs it; kReadCommand for an empty path.
QString readCommand(const QString& programPath);
// Where the desktop binds `readCommand` to a key.
QString bindingAdvice(DesktopKind desktop, const QString& readCommand = kReadCommand);
// How reading starts, as each place says it: in an X11 session by pointing, in a Wayland session by
// highlighting or clicking into the text.
// The setup guide's lead line.
QString leadLine(SessionKind session);
// The setup guide's practice line, before the reading key's name.
QString practiceLine(SessionKind session);
// The setup guide's paragraph to practise on.
QString practiceParagraph(SessionKind session);
// What the setup guide's accessibility step lets the program do.
QString accessibilityStep(SessionKind session);
// The dashboard's hint while nothing is read, before the reading key's name.
QString idleHint(SessionKind session);
// The Home page's hint under its greeting, before the reading key's name.
QString homeHint(SessionKind session);
// The Home page's hint while nothing has been heard yet, before the reading key's name.
QString emptyHistoryHint(SessionKind session);
// How to log into an X11 session, to read at the pointer.
QString x11Advice();
// The whole of it, one paragraph per part, for the setup guide and the settings.
QString paragraphs(DesktopKind desktop, const QString& readCommand = kReadCommand);
// The self test's line when reading at the pointer cannot work.
std::string selfTestProblem();

} // namespace WaylandGuide
} // namespace sayloft
