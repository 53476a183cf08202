#pragma once

#include "Geometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace sayloft::test {

// Asking the tests' headless sway (run-in-sway.sh) through swaymsg.

// sway's answer to swaymsg with these arguments; nothing when it failed.
std::optional<QByteArray> swaymsg(const QStringList& arguments);
// Puts the seat's pointer there (it needs a pointer device: VirtualPointer).
bool placePointer(ScreenPoint point);
// The title of the window sway gives the keyboard to; empty when none.
QString focusedWindow();
// Where a point that the window titled `title` gives from its own top-left ("X Y", as text_window.py
// answers "place") lies on screen; nothing when sway has no such window or the answer is no point.
std::optional<ScreenPoint> placeOnScreen(const QString& title, const QString& place);
// The outputs of two monitors, for swaymsg: the first placed at 0,0, the second 800x600 to its right.
struct TwoMonitors
{
    QString first;
    QString second;
};
// Adds the second monitor to a sway that shows one; nothing when it could not be made or placed.
// sway 1.7 cannot take an output away again: a test that adds one runs in a sway of its own.
std::optional<TwoMonitors> addSecondMonitor();

// Unless this process already runs in a sway session (SWAYSOCK is set), runs this program again with
// its arguments through `runInSway` (the suite's run-in-sway.sh), in a headless sway of its own for
// this run; returns only when it did not have to, or when that failed (said on standard error).
void runInSwayUnlessInOne(int argc, char** argv, const char* runInSway);

} // namespace sayloft::test
