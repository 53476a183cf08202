#pragma once

#include "session/DesktopKind.h"

#include <QString>

namespace sayloft {

// What the program tells its user about a Wayland session, in one place for the tray, the settings,
// the setup guide and the self test: what works there, how to read, how to bind the reading command
// on each desktop, and how to read at the pointer again. Plain texts; pure functions.
namespace WaylandGuide {

// The command a desktop's own shortcut binds.
inline const QString kReadCommand = QStringLiteral("sayloft --read");

// One line for the tray's tooltip.
QString tooltipLine();
// The tray menu's read item in a Wayland session.
QString menuReadTitle();
// What reading does in a Wayland session: one or two sentences.
QString howReadingWorks();
// Where the desktop binds `sayloft --read` to a key.
QString bindingAdvice(DesktopKind desktop);
// The setup guide's lead line: how reading starts.
QString leadLine();
// The setup guide's practice line, before the reading key's name.
QString practiceLine();
// The setup guide's paragraph to practise on.
QString practiceParagraph();
// What the setup guide's accessibility step lets the program do.
QString accessibilityStep();
// The dashboard's hint while nothing is read, before the reading key's name.
QString idleHint();
// The Home page's hint under its greeting, before the reading key's name.
QString homeHint();
// The Home page's hint while nothing has been heard yet, before the reading key's name.
QString emptyHistoryHint();
// How to log into an X11 session, to read at the pointer.
QString x11Advice();
// The whole of it, one paragraph per part, for the setup guide and the settings.
QString paragraphs(DesktopKind desktop);
// The self test's line when reading at the pointer cannot work.
std::string selfTestProblem();

} // namespace WaylandGuide
} // namespace sayloft
