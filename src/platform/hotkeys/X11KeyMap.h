#pragma once

#include <cstdint>
#include <optional>

namespace sayloft {

// How a stored combination is typed on an X11 keyboard. The stored key codes and modifier masks
// keep their Carbon values; these two tables give the X11 key symbol and modifier bits for them:
// command is Super (Mod4), option is Alt (Mod1), control is Control and shift is Shift. Pure
// functions, any thread.

// The key symbol (an X11 KeySym) of a Carbon virtual key code; absent for a key outside the table.
std::optional<unsigned long> x11KeysymForCarbonKey(std::uint32_t keyCode);

// The X11 modifier mask of a Carbon modifier mask; absent when it holds a bit outside the four
// modifiers (Caps Lock, a right-hand-only modifier).
std::optional<unsigned int> x11ModifiersForCarbon(std::uint32_t modifiers);

} // namespace sayloft
