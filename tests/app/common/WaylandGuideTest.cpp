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

// Each desktop's place for the command, the command itself, and the way back to reading at the
// pointer in every guide.
TEST(WaylandGuide, NamesWhereEachDesktopBindsTheCommand)
{
    const struct
    {
        DesktopKind desktop;
        const char* place;
    } cases[] = {
        { DesktopKind::Gnome, "Settings \u203A Keyboard \u203A View and Customize Shortcuts \u203A Custom Shortcuts" },
        { DesktopKind::Kde, "System Settings \u203A Shortcuts \u203A Custom Shortcuts" },
        { DesktopKind::Sway, "bindsym $mod+r exec sayloft --read" },
        { DesktopKind::Other, "your desktop's keyboard shortcut settings" },
    };
    for (const auto& c : cases) {
        const QString guide = WaylandGuide::paragraphs(c.desktop);
        SCOPED_TRACE(guide.toStdString());
        EXPECT_TRUE(guide.contains(QString::fromUtf8(c.place)));
        EXPECT_TRUE(guide.contains(QStringLiteral("sayloft --read")));
        EXPECT_TRUE(guide.contains(QStringLiteral("what you highlight, else from the text cursor")));
        EXPECT_TRUE(guide.contains(QStringLiteral("choose an X11 session")));
        EXPECT_EQ(guide.split(QStringLiteral("\n\n")).size(), 3);
    }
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
    EXPECT_TRUE(
        WaylandGuide::paragraphs(DesktopKind::Sway, WaylandGuide::readCommand(QStringLiteral("/usr/bin/sayloft")))
            .contains(QStringLiteral("bindsym $mod+r exec /usr/bin/sayloft --read")));
}

} // namespace
} // namespace sayloft
