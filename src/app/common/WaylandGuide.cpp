/*
 * Builds the user-facing texts about how reading starts, from a ReadingContext. Each text function
 * branches on the route, or on atPointer(). The Pointer route gives empty text wherever only a
 * Wayland note is wanted. ScreenCast picks its wording from compositorScreen, and Focus ends on
 * the focused-text wording. Shell commands for shortcuts come from command(), which readCommand()
 * and swayBindings() reuse. paragraphs() and routeParagraphs() join the route text, the binding
 * advice and the X11 advice with blank lines. No state is kept between calls.
 */
#include "common/WaylandGuide.h"

namespace sayloft::WaylandGuide {

namespace {

// Wraps the text in typographic double quotes. bindingAdvice uses it to set the command off inside
// a sentence.
QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

} // namespace

QString tooltipLine(const ReadingContext& context)
{
    // Pointer and ScreenCast return inside the switch. Focus breaks out, so the focused-text
    // sentence after the switch is also what any value outside the listed cases reaches.
    switch (context.route) {
    case ReadingRoute::Pointer:
        return {};
    case ReadingRoute::ScreenCast:
        // compositorScreen picks the wording: true where the compositor itself hands over the
        // screen and pointer, false where the desktop's screen sharing does.
        return context.compositorScreen
            ? QStringLiteral("Wayland session: reads at the pointer, on the screen the compositor shows")
            : QStringLiteral("Wayland session: reads at the pointer, through the desktop's screen sharing");
    case ReadingRoute::Focus:
        break;
    }
    return QStringLiteral("Wayland session: reads the focused text, from its highlight or text cursor");
}

QString menuReadTitle(const ReadingContext& context)
{
    // atPointer() is true for both Pointer and ScreenCast, so only the Focus route gets the
    // highlight and text-cursor title.
    if (context.atPointer())
        return QStringLiteral("Read Selection, or Text at Pointer in 2 s");
    return QStringLiteral("Read Highlight, or From Text Cursor in 2 s");
}

QString howReadingWorks(const ReadingContext& context)
{
    switch (context.route) {
    case ReadingRoute::Pointer:
        return {};
    case ReadingRoute::ScreenCast:
        // The compositor case says nothing is asked. The screen-sharing case below says the
        // desktop asks once. These two are the only ScreenCast variants.
        if (context.compositorScreen)
            return QStringLiteral(
                "This is a Wayland session: Sayloft reads at the pointer. The compositor shows it the screen and the "
                "pointer while you read, without asking; nothing of the screen is saved.");
        return QStringLiteral(
            "This is a Wayland session: Sayloft reads at the pointer through the desktop's screen sharing. The "
            "desktop asks once whether Sayloft may share the screen; it is shared only while you read, and nothing "
            "of it is saved.");
    case ReadingRoute::Focus:
        break;
    }
    return QStringLiteral(
        "This is a Wayland session: Sayloft cannot see the pointer over most windows. It reads the text you are "
        "working in: what you highlight, else from the text cursor to the end. Windows of X11 programs are read "
        "at the pointer once you have clicked into them.");
}

// Example: an empty path gives "sayloft --read". "/usr/bin/sayloft" holds only ASCII letters and
// '/', so it stays bare. "/home/a b/sayloft" holds a space and becomes the path in single quotes
// followed by " --read".
QString command(const QString& programPath, const QString& argument)
{
    // The bare name leaves the shell to find the program on its search path. The argument is
    // appended as given, in both branches.
    if (programPath.isEmpty())
        return QStringLiteral("sayloft ") + argument;
    // A path is outside text to a shell: anything but plain path characters goes in single quotes.
    const QString plain = QStringLiteral("/._-+,:@%=");
    bool needsQuotes = false;
    for (const QChar c : programPath) {
        // The < 0x80 test keeps non-ASCII letters, which isLetterOrNumber accepts, out of the bare
        // form. Spaces and shell metacharacters fail both tests. The loop only ever sets the flag,
        // never clears it.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !plain.contains(c))
            needsQuotes = true;
    }
    QString path = programPath;
    if (needsQuotes)
        path = QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return path + QLatin1Char(' ') + argument;
}

QString readCommand(const QString& programPath)
{
    return command(programPath, QStringLiteral("--read"));
}

QString swayBindings(const QString& key, const QString& programPath)
{
    // Joins two lines with a newline. With --no-repeat, --read-press runs once on key down and not
    // on autorepeat; with --release, --read-release runs on key up. For key "grave" and an empty
    // path, the first line reads "bindsym --no-repeat grave exec sayloft --read-press".
    return QStringLiteral("bindsym --no-repeat ") + key + QStringLiteral(" exec ")
        + command(programPath, QStringLiteral("--read-press")) + QStringLiteral("\nbindsym --release ") + key
        + QStringLiteral(" exec ") + command(programPath, QStringLiteral("--read-release"));
}

QString bindingAdvice(DesktopKind desktop, const QString& readCommand)
{
    // The command is quoted once and spliced into each desktop's sentence. The sway case leaves it
    // unused, as its lines come from swayBindings().
    const QString shortcut = quoted(readCommand);
    switch (desktop) {
    case DesktopKind::Gnome:
        return QStringLiteral("The reading key: GNOME 48 and later ask you to allow Sayloft's own shortcut. On "
                              "earlier GNOME, add one in Settings \u203A Keyboard \u203A View and Customize Shortcuts "
                              "\u203A Custom Shortcuts with the command ")
            + shortcut + QStringLiteral(": press it to read, and again to stop.");
    case DesktopKind::Kde:
        return QStringLiteral("The reading key: KDE Plasma gives Sayloft its own shortcut when it asks for one; change it in "
                              "System Settings \u203A Shortcuts. Or add one in System Settings \u203A Shortcuts "
                              "\u203A Custom Shortcuts with the command ")
            + shortcut + QStringLiteral(": press it to read, and again to stop.");
    case DesktopKind::Sway:
        return QStringLiteral("The reading key: add these two lines to your sway config and reload sway. Hold the key "
                              "to read, release to stop; double-tap to keep reading.");
    // Other breaks out to the general advice after the switch, which any unlisted desktop value
    // also reaches.
    case DesktopKind::Other:
        break;
    }
    return QStringLiteral("The reading key: where the desktop offers global shortcuts to apps, Sayloft asks for its "
                          "own. Otherwise bind the command ")
        + shortcut + QStringLiteral(" to a key in your desktop's keyboard shortcut settings: press it to read, and "
                                    "again to stop.");
}

// idleHint, homeHint, practiceLine and emptyHistoryHint append their own endings to this prefix.
// leadLine and practiceParagraph keep their own full sentences.
QString pointAt(const ReadingContext& context, const QString& what)
{
    if (context.atPointer())
        return QStringLiteral("Point at ") + what;
    return QStringLiteral("Highlight or click into ") + what;
}

QString leadLine(const ReadingContext& context)
{
    if (context.atPointer())
        return QStringLiteral("Point at words and hold one key.");
    return QStringLiteral("Highlight words or click into them, and hold one key.");
}

QString practiceLine(const ReadingContext& context)
{
    // Example on the Focus route: "Highlight or click into the paragraph below and hold".
    return pointAt(context, QStringLiteral("the paragraph below")) + QStringLiteral(" and hold");
}

QString practiceParagraph(const ReadingContext& context)
{
    // The pointer text promises that nothing on screen moves. The focus text instead explains that
    // a highlight limits the reading to the highlighted words.
    if (context.atPointer())
        return QStringLiteral(
            "This is a paragraph to practise on. Point anywhere in it and hold the reading key. Reading starts at "
            "the word you point at and continues to the end. Let go of the key and it stops. Nothing on your "
            "screen moves.");
    return QStringLiteral(
        "This is a paragraph to practise on. Click anywhere in it and hold the reading key. Reading starts at the "
        "word with the text cursor and continues to the end; highlight some words and only they are read. Let go "
        "of the key and it stops.");
}

QString idleHint(const ReadingContext& context)
{
    // On a pointer route this gives "Point at text, hold". The trailing comma leaves room for the
    // key's name.
    return pointAt(context, QStringLiteral("text")) + QStringLiteral(", hold");
}

QString homeHint(const ReadingContext& context)
{
    return pointAt(context, QStringLiteral("any text")) + QStringLiteral(" and hold");
}

QString emptyHistoryHint(const ReadingContext& context)
{
    return pointAt(context, QStringLiteral("a paragraph in any app")) + QStringLiteral(" and hold");
}

QString x11Advice()
{
    return QStringLiteral(
        "To read at the pointer in every window, log out, and at the login screen choose an X11 session "
        "(\u201CGNOME on Xorg\u201D, \u201CPlasma (X11)\u201D) from the menu next to your name or the "
        "password field.");
}

QString paragraphs(const ReadingContext& context, const QString& readCommand)
{
    QString text = howReadingWorks(context) + QStringLiteral("\n\n") + bindingAdvice(context.desktop, readCommand);
    // The X11 advice is added only on the Focus route, the one route where readings cannot start
    // at the pointer.
    if (!context.atPointer())
        text += QStringLiteral("\n\n") + x11Advice();
    return text;
}

QString routeParagraphs(const ReadingContext& context)
{
    // Makes the same route choice as paragraphs(), minus the binding advice.
    if (context.atPointer())
        return howReadingWorks(context);
    return howReadingWorks(context) + QStringLiteral("\n\n") + x11Advice();
}

std::string selfTestProblem(const ReadingContext& context)
{
    // Returns a std::string rather than a QString, and is empty on both pointer routes.
    if (context.atPointer())
        return {};
    return "reading at the pointer: this Wayland desktop shows the pointer only over windows of X11 programs; "
           "Sayloft reads the focused text instead (log in to an X11 session to read at the pointer)";
}

} // namespace sayloft::WaylandGuide
