#include "common/WaylandGuide.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(WaylandGuide, FindsTheDesktopInItsList)
{
    const struct
    {
        const char* value;
        DesktopKind expected;
    } cases[] = {
        { "GNOME", DesktopKind::Gnome },
        { "ubuntu:GNOME", DesktopKind::Gnome },
        { "KDE", DesktopKind::Kde },
        { "sway", DesktopKind::Sway },
        { "X-Cinnamon", DesktopKind::Other },
        { "", DesktopKind::Other },
        { "GNOME-Flashback:GNOME", DesktopKind::Gnome },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(desktopKind(c.value), c.expected);
    }
}

// Each desktop's place for the command, the command itself, and, where readings cannot start at the
// pointer, the way back to it.
TEST(WaylandGuide, NamesWhereEachDesktopBindsTheCommand)
{
    const struct
    {
        DesktopKind desktop;
        const char* place;
    } cases[] = {
        { DesktopKind::Gnome, "Settings \u203A Keyboard \u203A View and Customize Shortcuts \u203A Custom Shortcuts" },
        { DesktopKind::Kde, "System Settings \u203A Shortcuts \u203A Custom Shortcuts" },
        { DesktopKind::Sway, "add these two lines to your sway config" },
        { DesktopKind::Other, "your desktop's keyboard shortcut settings" },
    };
    for (const auto& c : cases) {
        const QString guide = WaylandGuide::paragraphs({ ReadingRoute::Focus, false, true, c.desktop });
        SCOPED_TRACE(guide.toStdString());
        EXPECT_TRUE(guide.contains(QString::fromUtf8(c.place)));
        EXPECT_EQ(guide.contains(QStringLiteral("sayloft --read")), c.desktop != DesktopKind::Sway);
        EXPECT_TRUE(guide.contains(QStringLiteral("what you highlight, else from the text cursor")));
        EXPECT_TRUE(guide.contains(QStringLiteral("choose an X11 session")));
        EXPECT_EQ(guide.split(QStringLiteral("\n\n")).size(), 3);
    }
}

// What the guide, the settings, the tray and the self test say follows the route: at the pointer
// through the desktop's screen sharing (which asks once), at the pointer on the compositor's own
// screen (which asks nothing), or at the focused text (where the way back to the pointer is an X11
// session); an X11 session needs none of it.
TEST(WaylandGuide, TheWordsFollowTheReadingRoute)
{
    const struct
    {
        const char* name;
        ReadingContext context;
        const char* says; // in the guide's paragraphs and the tray's tooltip line
        const char* menuRead;
        bool asksOnce;
        bool x11Advice;
    } cases[] = {
        { "pointer by screen cast", { ReadingRoute::ScreenCast, false, true, DesktopKind::Gnome },
            "through the desktop's screen sharing", "Read Selection, or Text at Pointer in 2 s", true, false },
        { "pointer by compositor", { ReadingRoute::ScreenCast, true, false, DesktopKind::Sway },
            "the compositor", "Read Selection, or Text at Pointer in 2 s", false, false },
        { "focused text", { ReadingRoute::Focus, false, true, DesktopKind::Kde }, "focused text",
            "Read Highlight, or From Text Cursor in 2 s", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString guide = WaylandGuide::paragraphs(c.context);
        const QString says = QString::fromUtf8(c.says);
        EXPECT_TRUE(WaylandGuide::tooltipLine(c.context).contains(says));
        EXPECT_TRUE(guide.contains(c.context.route == ReadingRoute::Focus ? QStringLiteral("cannot see the pointer")
                                                                          : QStringLiteral("reads at the pointer")));
        EXPECT_EQ(WaylandGuide::menuReadTitle(c.context), QString::fromUtf8(c.menuRead));
        EXPECT_EQ(guide.contains(QStringLiteral("asks once")), c.asksOnce);
        EXPECT_FALSE(guide.contains(QStringLiteral("still image")));
        EXPECT_EQ(guide.contains(WaylandGuide::x11Advice()), c.x11Advice);
        EXPECT_EQ(WaylandGuide::selfTestProblem(c.context).empty(), !c.x11Advice);
    }
    const ReadingContext x11;
    EXPECT_TRUE(WaylandGuide::tooltipLine(x11).isEmpty());
    EXPECT_TRUE(WaylandGuide::howReadingWorks(x11).isEmpty());
    EXPECT_TRUE(WaylandGuide::selfTestProblem(x11).empty());
}

// sway runs one command as the key goes down and another as it comes up: the two lines carry the
// program's full path, as one word, and the key sway names.
TEST(WaylandGuide, SwaysTwoBindingLinesCarryTheProgramsPath)
{
    EXPECT_EQ(WaylandGuide::swayBindings(QStringLiteral("grave"), QStringLiteral("/usr/bin/sayloft")),
        QStringLiteral("bindsym --no-repeat grave exec /usr/bin/sayloft --read-press\n"
                       "bindsym --release grave exec /usr/bin/sayloft --read-release"));
    EXPECT_EQ(WaylandGuide::swayBindings(QStringLiteral("F6"), QStringLiteral("/home/me/my apps/sayloft")),
        QStringLiteral("bindsym --no-repeat F6 exec '/home/me/my apps/sayloft' --read-press\n"
                       "bindsym --release F6 exec '/home/me/my apps/sayloft' --read-release"));
}

// The command a desktop's shortcut runs goes through a shell's word splitting: the program's path
// reaches it as one word whatever it holds.
TEST(WaylandGuide, TheReadCommandCarriesTheProgramsFullPathAsOneWord)
{
    const struct
    {
        const char* path;
        const char* command;
    } cases[] = {
        { "/usr/bin/sayloft", "/usr/bin/sayloft --read" },
        { "/home/me/.local/bin/sayloft", "/home/me/.local/bin/sayloft --read" },
        { "/home/me/my apps/sayloft", "'/home/me/my apps/sayloft' --read" },
        { "/home/me/it's/sayloft", "'/home/me/it'\\''s/sayloft' --read" },
        { "/tmp/$(reboot)/sayloft", "'/tmp/$(reboot)/sayloft' --read" },
        { "/opt/s\u00e4yloft/sayloft", "'/opt/s\u00e4yloft/sayloft' --read" },
        { "", "sayloft --read" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WaylandGuide::readCommand(QString::fromUtf8(c.path)), QString::fromUtf8(c.command));
    }
    EXPECT_TRUE(WaylandGuide::paragraphs({ ReadingRoute::Focus, false, true, DesktopKind::Gnome },
        WaylandGuide::readCommand(QStringLiteral("/usr/bin/sayloft")))
                    .contains(QStringLiteral("\u201C/usr/bin/sayloft --read\u201D")));
}

} // namespace
} // namespace sayloft
