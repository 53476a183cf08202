#pragma once

#include "session/DesktopKind.h"
#include "session/ReadingRoute.h"

#include <QString>

#include <string>

namespace sayloft {

// What the words about reading depend on: how a reading finds its start (at the X server's pointer,
// at the pointer a Wayland desktop shows, or at the focused text), whether the compositor itself
// gives the screen and the pointer (wlroots desktops: nothing is asked), whether a tray icon is
// there for the user to see, and the desktop, for where it binds a key. A value.
struct ReadingContext
{
    ReadingRoute route = ReadingRoute::Pointer;
    bool compositorScreen = false;
    bool trayVisible = true;
    DesktopKind desktop = DesktopKind::Other;

    // Readings start at the word under the pointer.
    bool atPointer() const { return route != ReadingRoute::Focus; }
    // A Wayland session: every route but the X server's pointer.
    bool wayland() const { return route != ReadingRoute::Pointer; }
    bool operator==(const ReadingContext&) const = default;
};

// What the program tells its user about how reading starts, in one place for the tray, the settings,
// the setup guide and the self test: what reading does on this route, how to bind the reading
// commands on each desktop, and, where readings cannot start at the pointer, how to read there
// again. Plain texts; pure functions.
namespace WaylandGuide {

// The command a desktop's own shortcut binds.
inline const QString kReadCommand = QStringLiteral("sayloft --read");

// The tray's tooltip line and the menu's session note; empty in an X11 session.
QString tooltipLine(const ReadingContext& context);
// The tray menu's read item.
QString menuReadTitle(const ReadingContext& context);
// What reading does in a Wayland session: one or two sentences; empty in an X11 session.
QString howReadingWorks(const ReadingContext& context);
// `programPath` with `argument` after it, the path quoted for a shell where it needs it, as a
// desktop's shortcut runs it; "sayloft" for an empty path.
QString command(const QString& programPath, const QString& argument);
// The read command with the program's full path; kReadCommand for an empty path.
QString readCommand(const QString& programPath);
// sway's two binding lines that feed the reading key's press and release to the program at
// `programPath`, for the key sway names `key` ("grave").
QString swayBindings(const QString& key, const QString& programPath);
// Where the desktop binds `readCommand` to a key; for sway, the words before swayBindings().
QString bindingAdvice(DesktopKind desktop, const QString& readCommand = kReadCommand);
// How reading starts, as each place says it, after which the key is named: by pointing where
// readings start at the pointer, else by highlighting or clicking into the text.
QString leadLine(const ReadingContext& context);
QString practiceLine(const ReadingContext& context);
QString practiceParagraph(const ReadingContext& context);
QString idleHint(const ReadingContext& context);
QString homeHint(const ReadingContext& context);
QString emptyHistoryHint(const ReadingContext& context);
// The way of pointing alone, for sentences that go on differently ("Point at text").
QString pointAt(const ReadingContext& context, const QString& what);
// How to log into an X11 session, to read at the pointer; said only where readings cannot.
QString x11Advice();
// The whole of it for a Wayland session, one paragraph per part, for the setup guide and the
// settings: what reading does, where the desktop binds the key (sway's lines come beside it), and
// where readings cannot start at the pointer, how to get there.
QString paragraphs(const ReadingContext& context, const QString& readCommand = kReadCommand);
// The same without where the desktop binds the key, for the settings, which say that beside the key.
QString routeParagraphs(const ReadingContext& context);
// The self test's line where readings cannot start at the pointer; empty where they can.
std::string selfTestProblem(const ReadingContext& context);

} // namespace WaylandGuide
} // namespace sayloft
