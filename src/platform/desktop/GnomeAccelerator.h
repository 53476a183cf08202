#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// GNOME's accelerator syntax ("<Control><Alt>r"), in which its custom shortcuts keep their keys.
// Pure functions, any thread.
namespace GnomeAccelerator {

// A combination in the shortcuts syntax ("SHIFT+LOGO+r", as the shortcuts portal takes it) in
// GNOME's ("<Shift><Super>r"); empty for an empty trigger or a modifier GNOME has no name for.
std::string fromTrigger(std::string_view trigger);

// How a shortcut shows `accelerator` ("<Shift><Super>r" → "Shift+Super+R", "<Primary>grave" →
// "Ctrl+`"); empty for an empty or disabled binding. A key name the key symbols do not know is
// shown as written.
std::string displayText(std::string_view accelerator);

} // namespace GnomeAccelerator
} // namespace sayloft
