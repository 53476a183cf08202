#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// How a stored combination is typed on an X11 keyboard. The stored key codes and modifier masks
// keep their Carbon values. A key code names a place on the keyboard, so it goes to the XKB name of
// that physical key ("TLDE", the key left of 1), never to a key symbol: a layout change never moves
// a shortcut to another key. Command is Super (Mod4), option is Alt (Mod1), control is Control and
// shift is Shift. Pure functions, any thread.

// The XKB key name (at most four characters) of a Carbon virtual key code; absent for a key outside
// the table.
std::optional<std::string> xkbKeyNameForCarbonKey(std::uint32_t keyCode);

// Every Carbon virtual key code of the table, in ascending order.
std::vector<std::uint32_t> carbonKeyCodes();

// The X11 modifier mask of a Carbon modifier mask; absent when it holds a bit outside the four
// modifiers (Caps Lock, a right-hand-only modifier).
std::optional<unsigned int> x11ModifiersForCarbon(std::uint32_t modifiers);

// How a shortcut names a key that carries `keysym` (an X11 KeySym) on its first level, in UTF-8:
// the character it types, capitalised for a letter ("R", "²", "\"); the mark of a dead key ("^"
// for dead_circumflex); "Space"; else the key symbol's own name ("F5"). Empty for no symbol.
std::string x11KeyLabel(unsigned long keysym);

struct KeySymbols;
// The symbols of a key whose first two levels carry `first` and `shifted` (X11 KeySyms): the first
// one's name, and the label of the second where it differs from the first's (a letter's capital
// is not another symbol).
KeySymbols x11KeySymbols(unsigned long first, unsigned long shifted);

} // namespace sayloft
