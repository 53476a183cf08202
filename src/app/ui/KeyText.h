#pragma once

#include <QString>

namespace sayloft {

class ReadingSettings;

// The short label of the key that starts reading, shown in keycaps by the setup guide, the
// dashboard's now-reading card and the home page: the hold key's display text up to its first
// space ("§ (ISO key below Esc)" → "§"), else the read shortcut's whole display text.
QString keyText(const ReadingSettings& settings);

// The save shortcut's display text for a keycap, "—" while none is set.
QString saveKeyText(const ReadingSettings& settings);

} // namespace sayloft
