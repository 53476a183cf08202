#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's own name for a connection, declared as Xlib does so that no Xlib header is needed here.
typedef struct _XDisplay Display;

namespace sayloft::X11Windows {

// Xlib's window and atom ids, spelled without Xlib's headers.
using XId = unsigned long;

// The first `most` 32-bit items of a window property (a number, windows, atoms), each the unsigned
// number the property holds (0 to 2^32 - 1); empty when it is absent or of another type than `type`.
std::vector<unsigned long> longProperty(Display* display, XId window, XId property, XId type, long most = 4096);

// A text property of `type` (such as UTF8_STRING) in 8-bit units, its first 1024 bytes at most;
// empty when it is absent or of another type.
std::string textProperty(Display* display, XId window, XId property, XId type);

// The process that `window` names in `pidProperty` (the _NET_WM_PID atom): absent when it names
// none, or 0, or a number beyond the range of process ids (above 2^31 - 1).
std::optional<std::int32_t> processId(Display* display, XId window, XId pidProperty);

// The children of `window`, bottom to top, and its parent through `parent` when asked; empty (and
// the parent left alone) when the window is gone.
std::vector<XId> children(Display* display, XId window, XId* parent = nullptr);

// Looks up every named atom in one round trip and writes each where its pointer says.
void internAtoms(Display* display, const std::vector<std::pair<const char*, XId*>>& atoms);

} // namespace sayloft::X11Windows
