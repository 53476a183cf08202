#include "common/WaylandGuide.h"

namespace sayloft::WaylandGuide {

QString tooltipLine()
{
    return QStringLiteral("Wayland session: reads the focused text, from its highlight or text cursor");
}

QString menuReadTitle()
{
    return QStringLiteral("Read Highlight, or From Text Cursor in 2 s");
}

QString menuReadTitle(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Read Selection, or Text at Pointer in 2 s");
    return menuReadTitle();
}

QString readCommand(const QString& programPath)
{
    if (programPath.isEmpty())
        return kReadCommand;
    // A path is outside text to a shell: anything but plain path characters goes in single quotes.
    const QString plain = QStringLiteral("/._-+,:@%=");
    bool quoted = false;
    for (const QChar c : programPath) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !plain.contains(c))
            quoted = true;
    }
    QString path = programPath;
    if (quoted)
        path = QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return path + QStringLiteral(" --read");
}

QString howReadingWorks()
{
    return QStringLiteral(
        "This is a Wayland session: Sayloft cannot see the pointer over most windows. It reads the text you are "
        "working in: what you highlight, else from the text cursor to the end. Windows of X11 programs are read "
        "at the pointer once you have clicked into them.");
}

QString leadLine(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Point at words and hold one key. Two quick steps first.");
    return QStringLiteral("Highlight words or click into them, and hold one key. Two quick steps first.");
}

QString practiceLine(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Point at the paragraph below and hold");
    return QStringLiteral("Highlight or click into the paragraph below and hold");
}

QString practiceParagraph(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral(
            "This is a paragraph to practise on. Point anywhere in it and hold the reading key. Reading starts at "
            "the word you point at and continues to the end. Let go of the key and it stops. Nothing on your "
            "screen moves.");
    return QStringLiteral(
        "This is a paragraph to practise on. Click anywhere in it and hold the reading key. Reading starts at the "
        "word with the text cursor and continues to the end; highlight some words and only they are read. Let go "
        "of the key and it stops.");
}

QString accessibilityStep(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Required. Lets the app read the text under your pointer and what you highlight.");
    return QStringLiteral("Required. Lets the app read the text you work in and what you highlight.");
}

QString idleHint(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Point at text, hold");
    return QStringLiteral("Highlight or click into text, hold");
}

QString homeHint(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Point at any text and hold");
    return QStringLiteral("Highlight or click into any text and hold");
}

QString emptyHistoryHint(SessionKind session)
{
    if (session == SessionKind::X11)
        return QStringLiteral("Point at a paragraph in any app and hold");
    return QStringLiteral("Highlight or click into a paragraph in any app and hold");
}

QString bindingAdvice(DesktopKind desktop, const QString& readCommand)
{
    const QString command = QStringLiteral("\u201C") + readCommand + QStringLiteral("\u201D");
    switch (desktop) {
    case DesktopKind::Gnome:
        return QStringLiteral("The reading key: GNOME 48 and later ask you to allow Sayloft's own shortcut. On "
                              "earlier GNOME, add one in Settings \u203A Keyboard \u203A View and Customize Shortcuts "
                              "\u203A Custom Shortcuts with the command ")
            + command + QStringLiteral(".");
    case DesktopKind::Kde:
        return QStringLiteral("The reading key: KDE Plasma asks you to allow Sayloft's own shortcut; change it in "
                              "System Settings \u203A Shortcuts. Or add one in System Settings \u203A Shortcuts "
                              "\u203A Custom Shortcuts with the command ")
            + command + QStringLiteral(".");
    case DesktopKind::Sway:
        return QStringLiteral("The reading key: add a line to your sway config, such as \u201Cbindsym $mod+r exec ")
            + readCommand + QStringLiteral("\u201D, then reload sway.");
    case DesktopKind::Other:
        break;
    }
    return QStringLiteral("The reading key: where the desktop offers global shortcuts to apps, Sayloft asks for its "
                          "own. Otherwise bind the command ")
        + command + QStringLiteral(" to a key in your desktop's keyboard shortcut settings.");
}

QString x11Advice()
{
    return QStringLiteral(
        "To read at the pointer in every window, log out, and at the login screen choose an X11 session "
        "(\u201CGNOME on Xorg\u201D, \u201CPlasma (X11)\u201D) from the menu next to your name or the "
        "password field.");
}

QString paragraphs(DesktopKind desktop, const QString& readCommand)
{
    return howReadingWorks() + QStringLiteral("\n\n") + bindingAdvice(desktop, readCommand) + QStringLiteral("\n\n")
        + x11Advice();
}

std::string selfTestProblem()
{
    return "reading at the pointer: a Wayland session shows the pointer only over windows of X11 programs; "
           "Sayloft reads the focused text instead (log in to an X11 session to read at the pointer)";
}

} // namespace sayloft::WaylandGuide
