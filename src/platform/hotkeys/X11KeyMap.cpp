#include "hotkeys/X11KeyMap.h"

#include "HotkeyCombo.h"
#include "hotkeys/GlobalHotkeys.h"

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <utility>

namespace sayloft {
namespace {

// Carbon virtual key code → XKB name of the key in that place on a PC keyboard. Carbon numbers keys
// by their place on an ANSI or ISO keyboard; both keys below Esc (50 ANSI, 10 ISO) are the key left
// of 1 on a PC keyboard.
constexpr std::pair<std::uint32_t, const char*> kKeys[] = {
    { 1, "AC02" }, // S on QWERTY
    { 15, "AD04" }, // R
    { 35, "AD10" }, // P
    { 47, "AB09" }, // period
    { 49, "SPCE" },
    { 50, "TLDE" },
    { 10, "TLDE" },
    { 96, "FK05" },
    { 97, "FK06" },
};

// Carbon modifier bit → X11 modifier bit.
constexpr std::pair<std::uint32_t, unsigned int> kModifiers[] = {
    { HotkeyCombo::kCommand, Mod4Mask }, // Super
    { HotkeyCombo::kShift, ShiftMask },
    { HotkeyCombo::kOption, Mod1Mask }, // Alt
    { HotkeyCombo::kControl, ControlMask },
};

// The mark a dead key puts on the next letter, as the character that shows it alone. xkbcommon
// gives dead keys no character.
constexpr std::pair<unsigned long, const char*> kDeadKeys[] = {
    { XK_dead_grave, "`" },
    { XK_dead_acute, "´" },
    { XK_dead_circumflex, "^" },
    { XK_dead_tilde, "~" },
    { XK_dead_macron, "¯" },
    { XK_dead_breve, "˘" },
    { XK_dead_abovedot, "˙" },
    { XK_dead_diaeresis, "¨" },
    { XK_dead_abovering, "°" },
    { XK_dead_doubleacute, "˝" },
    { XK_dead_caron, "ˇ" },
    { XK_dead_cedilla, "¸" },
    { XK_dead_ogonek, "˛" },
};

} // namespace

std::optional<std::string> xkbKeyNameForCarbonKey(std::uint32_t keyCode)
{
    for (const auto& [carbon, name] : kKeys) {
        if (carbon == keyCode)
            return std::string(name);
    }
    return std::nullopt;
}

std::vector<std::uint32_t> carbonKeyCodes()
{
    std::vector<std::uint32_t> codes;
    for (const auto& entry : kKeys)
        codes.push_back(entry.first);
    std::sort(codes.begin(), codes.end());
    return codes;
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

std::string x11KeyLabel(unsigned long keysym)
{
    if (keysym == NoSymbol)
        return {};
    if (keysym == XK_space)
        return "Space";
    for (const auto& [dead, mark] : kDeadKeys) {
        if (dead == keysym)
            return mark;
    }
    // Room for one character of up to four bytes and its terminator.
    char utf8[8] = {};
    const int written = xkb_keysym_to_utf8(xkb_keysym_to_upper(xkb_keysym_t(keysym)), utf8, sizeof utf8);
    // A control character (Tab, Return, Escape) is named, not shown.
    if (written > 1 && static_cast<unsigned char>(utf8[0]) >= 0x20 && utf8[0] != 0x7f)
        return utf8;
    const char* name = XKeysymToString(KeySym(keysym));
    return name ? std::string(name) : std::string();
}

KeySymbols x11KeySymbols(unsigned long first, unsigned long shifted)
{
    KeySymbols symbols;
    const char* name = XKeysymToString(KeySym(first));
    symbols.name = name ? name : "";
    const std::string shiftedLabel = x11KeyLabel(shifted);
    if (shiftedLabel != x11KeyLabel(first))
        symbols.shifted = shiftedLabel;
    return symbols;
}

} // namespace sayloft
