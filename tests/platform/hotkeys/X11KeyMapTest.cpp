#include "hotkeys/X11KeyMap.h"

#include "hotkeys/GlobalHotkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sayloft {
namespace {

TEST(X11KeyMap, CarbonKeyCodesBecomePhysicalKeys)
{
    const std::pair<std::uint32_t, std::optional<std::string>> cases[] = {
        { 15, "AD04" }, // R on QWERTY
        { 1, "AC02" }, // S
        { 35, "AD10" }, // P
        { 47, "AB09" }, // period
        { 49, "SPCE" }, { 50, "TLDE" }, // ANSI key below Esc
        { 10, "TLDE" }, // ISO key below Esc: on a PC keyboard the same key
        { 96, "FK05" }, { 97, "FK06" }, { 0, std::nullopt }, // A: no preset uses it
        { 53, std::nullopt }, // Esc
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(xkbKeyNameForCarbonKey(code), name) << "key code " << code;
    EXPECT_EQ(carbonKeyCodes(), (std::vector<std::uint32_t> { 1, 10, 15, 35, 47, 49, 50, 96, 97 }));
}

TEST(X11KeyMap, CarbonModifiersBecomeX11Modifiers)
{
    const std::pair<std::uint32_t, std::optional<unsigned int>> cases[] = {
        { 0, 0u }, { 256, Mod4Mask }, // command: Super
        { 512, ShiftMask }, { 2048, Mod1Mask }, // option: Alt
        { 4096, ControlMask }, { 768, Mod4Mask | ShiftMask }, // shift and command
        { 6144, ControlMask | Mod1Mask }, // control and option
        { 4864, ControlMask | ShiftMask | Mod4Mask }, // control, shift and command
        { 1024, std::nullopt }, // Caps Lock
        { 4096 | 8192, std::nullopt }, // right shift
    };
    for (const auto& [carbon, x11] : cases)
        EXPECT_EQ(x11ModifiersForCarbon(carbon), x11) << "mask " << carbon;
}

// What the layouts put on the keys of the stored shortcuts, and the name a shortcut gives each.
TEST(X11KeyMap, KeySymbolsAreNamedAsShortcutsShowThem)
{
    const std::pair<unsigned long, const char*> cases[] = {
        { XK_grave, "`" }, // US, key left of 1
        { XK_dead_circumflex, "^" }, // German
        { XK_twosuperior, "²" }, // French
        { XK_backslash, "\\" }, // Italian
        { XK_section, "§" }, // Swiss
        { XK_masculine, "º" }, // Spanish
        { XK_dead_grave, "`" },
        { XK_dead_acute, "´" },
        { XK_r, "R" },
        { XK_Cyrillic_ka, "К" }, // Russian, on the R key
        { XK_period, "." },
        { XK_colon, ":" }, // French, on the period key
        { XK_space, "Space" },
        { XK_F5, "F5" },
        { XK_Tab, "Tab" },
        { NoSymbol, "" },
    };
    for (const auto& [keysym, label] : cases)
        EXPECT_EQ(x11KeyLabel(keysym), label) << "key symbol " << keysym;
}

// The name a desktop is given for a key, and what Shift still types on it; a letter's capital is
// the same key, not another symbol.
TEST(X11KeyMap, KeySymbolsNameTheFirstLevelAndWhatShiftTypes)
{
    const struct
    {
        unsigned long first;
        unsigned long shifted;
        KeySymbols symbols;
    } cases[] = {
        { XK_grave, XK_asciitilde, { "grave", "~" } },
        { XK_dead_circumflex, XK_degree, { "dead_circumflex", "°" } },
        { XK_r, XK_R, { "r", "" } },
        { XK_F5, NoSymbol, { "F5", "" } },
        { XK_section, XK_section, { "section", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbols.name);
        EXPECT_EQ(x11KeySymbols(c.first, c.shifted), c.symbols);
    }
}

} // namespace
} // namespace sayloft
