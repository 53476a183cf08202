#include "hotkeys/X11KeyMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <X11/Xlib.h>

namespace sayloft {
namespace {

std::optional<std::string> keysymName(std::uint32_t carbonKeyCode)
{
    const std::optional<unsigned long> keysym = x11KeysymForCarbonKey(carbonKeyCode);
    if (!keysym)
        return std::nullopt;
    const char* name = XKeysymToString(KeySym(*keysym));
    return name ? std::optional<std::string>(name) : std::nullopt;
}

TEST(X11KeyMap, CarbonKeyCodesBecomeKeySymbols)
{
    const std::pair<std::uint32_t, std::optional<std::string>> cases[] = {
        { 15, "r" }, { 1, "s" }, { 35, "p" }, { 47, "period" }, { 49, "space" }, { 50, "grave" }, // ANSI key below Esc
        { 10, "grave" }, // ISO key below Esc
        { 96, "F5" }, { 97, "F6" }, { 0, std::nullopt }, // A: no preset uses it
        { 53, std::nullopt }, // Esc
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(keysymName(code), name) << "key code " << code;
}

TEST(X11KeyMap, CarbonModifiersBecomeX11Modifiers)
{
    const std::pair<std::uint32_t, std::optional<unsigned int>> cases[] = {
        { 0, 0u }, { 256, Mod4Mask }, // command: Super
        { 512, ShiftMask }, { 2048, Mod1Mask }, // option: Alt
        { 4096, ControlMask }, { 768, Mod4Mask | ShiftMask }, // ⇧⌘
        { 6144, ControlMask | Mod1Mask }, // ⌃⌥
        { 4864, ControlMask | ShiftMask | Mod4Mask }, // ⌃⇧⌘
        { 1024, std::nullopt }, // Caps Lock
        { 4096 | 8192, std::nullopt }, // right shift
    };
    for (const auto& [carbon, x11] : cases)
        EXPECT_EQ(x11ModifiersForCarbon(carbon), x11) << "mask " << carbon;
}

} // namespace
} // namespace sayloft
