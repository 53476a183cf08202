#pragma once

#include "session/SessionKind.h"

#include <string_view>

namespace sayloft {

// Where a reading request starts: at the pointer (the window under it), or where the user works
// (the focused text of the application that has the keyboard: its highlight, else from its text
// cursor on), or at the pointer that the desktop's screen-cast stream reports, over the whole
// monitor's image (a Wayland session that offers it).
enum class ReadingSource { Pointer, Focus, Screen };
std::string_view toString(ReadingSource source);

// The choice for one request. In an X11 session the user's setting decides. In a Wayland session
// the X server knows the pointer only over its own windows and keeps a stale place once it leaves
// them, and its key grab sees no native window: the pointer is read only when the X server has it
// over its own active window (`pointerOnActiveWindow`), where the user both points and works; in
// any other case the focused application is read. Pure.
ReadingSource readingSource(SessionKind session, bool readFromTextCursor, bool pointerOnActiveWindow);

} // namespace sayloft
