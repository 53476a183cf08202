#pragma once

#include "HotkeyCombo.h"

#include <QString>

#include <cstdint>
#include <map>

namespace sayloft {

class ReadingSettings;

// The symbols the keyboard's current layout gives the keys that stored key codes name ("^" for
// code 50 on a German layout); a code missing here keeps the key name its stored text has.
using KeyLabels = std::map<std::uint32_t, QString>;

// Whether a key's symbol names it as desktops name shortcuts: no letter of another script than
// Latin ("^", "²", "ä", "F5" are; the Russian layout's "К" is not).
bool isLatinLabel(const QString& label);

// A shortcut as a Linux desktop names it: the modifier glyphs of its stored text become "Ctrl+",
// "Alt+", "Shift+" and "Super+" in their stored order, the key that follows becomes the symbol
// `labels` gives its key code, and the rest of the stored text from its first space on stays
// ("⌃⌥R" → "Ctrl+Alt+R"; "` (key below Esc)" → "^ (key below Esc)" on a German layout).
QString shortcutText(const HotkeyCombo& combo, const KeyLabels& labels);

// The short label of the key that starts reading, shown in keycaps by the setup guide, the
// dashboard's now-reading card and the home page: the hold key's text up to its first space
// ("§ (ISO key below Esc)" → "§"), else the read shortcut's whole text.
QString keyText(const ReadingSettings& settings, const KeyLabels& labels);

// The save shortcut's text for a keycap, "—" while none is set.
QString saveKeyText(const ReadingSettings& settings, const KeyLabels& labels);

} // namespace sayloft
