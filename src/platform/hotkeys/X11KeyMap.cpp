#include "hotkeys/X11KeyMap.h"

#include "HotkeyCombo.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <utility>

namespace sayloft {
namespace {

// Carbon virtual key code → key symbol. Carbon numbers keys by their place on an ANSI or ISO
// keyboard; both keys below Esc (50 ANSI, 10 ISO) are the grave key of a PC keyboard.
constexpr std::pair<std::uint32_t, unsigned long> kKeys[] = {
    { 1, XK_s },
    { 10, XK_grave },
    { 15, XK_r },
    { 35, XK_p },
    { 47, XK_period },
    { 49, XK_space },
    { 50, XK_grave },
    { 96, XK_F5 },
    { 97, XK_F6 },
};

// Carbon modifier bit → X11 modifier bit.
constexpr std::pair<std::uint32_t, unsigned int> kModifiers[] = {
    { HotkeyCombo::kCommand, Mod4Mask }, // Super
    { HotkeyCombo::kShift, ShiftMask },
    { HotkeyCombo::kOption, Mod1Mask }, // Alt
    { HotkeyCombo::kControl, ControlMask },
};

} // namespace

std::optional<unsigned long> x11KeysymForCarbonKey(std::uint32_t keyCode)
{
    for (const auto& [carbon, keysym] : kKeys) {
        if (carbon == keyCode)
            return keysym;
    }
    return std::nullopt;
}

std::optional<unsigned int> x11ModifiersForCarbon(std::uint32_t modifiers)
{
    unsigned int mask = 0;
    for (const auto& [carbon, x11] : kModifiers) {
        if (modifiers & carbon) {
            mask |= x11;
            modifiers &= ~carbon;
        }
    }
    if (modifiers != 0)
        return std::nullopt;
    return mask;
}

} // namespace sayloft
