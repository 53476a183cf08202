#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace sayloft {

// Where a window of ours opens: inside the free area of its screen (less panels and docks) and
// never larger than it, on a 1366 × 768 laptop or a 1024 × 600 netbook as on a large screen.
// Every window calls fitToScreen once, when it is about to open. Main thread.
namespace WindowPlacement {

enum class Anchor {
    Centre, // centred in the free area of the pointer's screen
    Keep, // where it is, moved only as far as it must be to lie inside
};

// Room assumed for the window manager's title bar and borders of a window not yet shown (the
// window system says how wide they are only once the window is on screen).
inline constexpr QMargins kAssumedFrame { 4, 36, 4, 4 };

// The window's own area (without its frame) fitted to `available`: as large as wanted but no
// larger than the area less the frame, and placed so that the frame lies inside the area. Pure;
// global pixels.
QRect fitted(const QRect& wanted, const QMargins& frame, const QRect& available, Anchor anchor);

// Fits a top-level window to the free area of the screen it opens on: for Centre the one that holds
// the pointer, else (and for Keep) the one that holds its middle, else the primary one. Fits its
// size, its place, and its minimum size where that would not fit. Does nothing without a screen.
void fitToScreen(QWidget& window, Anchor anchor);

} // namespace WindowPlacement

} // namespace sayloft
