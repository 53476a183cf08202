/*
 * Table tests for GnomeAccelerator. fromTrigger turns the program's '+'-joined triggers into
 * GNOME's angle-bracket form, or empty when it cannot. displayText turns GNOME bindings into shown
 * text.
 */
#include "desktop/GnomeAccelerator.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(GnomeAccelerator, TriggersInGnomesSyntax)
{
    const struct
    {
        const char* trigger;
        const char* accelerator;
    } cases[] = {
        { "SHIFT+LOGO+r", "<Shift><Super>r" }, { "CTRL+ALT+space", "<Control><Alt>space" }, { "F5", "F5" },
        { "dead_circumflex", "dead_circumflex" }, { "", "" }, { "NUM+r", "" }, // a modifier GNOME cannot bind
        { "CTRL+", "" }, // no key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        EXPECT_EQ(GnomeAccelerator::fromTrigger(c.trigger), c.accelerator);
    }
}

TEST(GnomeAccelerator, BindingsAsAShortcutShowsThem)
{
    const struct
    {
        const char* accelerator;
        const char* shown;
    } cases[] = {
        { "<Shift><Super>r", "Shift+Super+R" },
        { "<Primary>grave", "Ctrl+`" },
        { "<Control><Alt>space", "Ctrl+Alt+Space" },
        { "<ctrl>F5", "Ctrl+F5" },
        { "dead_circumflex", "^" },
        { "<Super>no_such_key", "Super+no_such_key" },
        { "", "" },
        { "disabled", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accelerator);
        EXPECT_EQ(GnomeAccelerator::displayText(c.accelerator), c.shown);
    }
}

} // namespace
} // namespace sayloft
