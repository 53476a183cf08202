/*
 * Checks WindowPlacement::fitted, which places a window's own area so that it plus its frame
 * margins lies inside a screen's free area. The window is either centred or kept in place and
 * pushed back in, and it shrinks when the whole does not fit.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using WindowPlacement::Anchor;
using WindowPlacement::fitted;

struct FitCase
{
    const char* what;
    QRect available; // the screen's free area
    QRect wanted; // the window's own area as asked for
    Anchor anchor;
    QRect expected;
};

TEST(WindowPlacementTest, AWindowFitsTheFreeAreaOfItsScreen)
{
    // A frame of 4 at the sides and bottom and 36 on top makes the 1120 by 760 dashboard need 1128
    // by 800; on 1920 by 1050 it centres at x = 396 + 4 = 400 and y = 125 + 36 = 161.
    const QMargins frame(4, 36, 4, 4);
    const FitCase cases[] = {
        { "the dashboard on a large screen keeps its size, centred", QRect(0, 0, 1920, 1050), QRect(0, 0, 1120, 760),
            Anchor::Centre, QRect(400, 161, 1120, 760) },
        { "the dashboard on 1366 x 768 less a panel: as tall as the room below the title bar", QRect(0, 30, 1366, 738),
            QRect(0, 0, 1120, 760), Anchor::Centre, QRect(123, 66, 1120, 698) },
        { "the dashboard on 1024 x 600", QRect(0, 0, 1024, 600), QRect(0, 0, 1120, 760), Anchor::Centre,
            QRect(4, 36, 1016, 560) },
        { "on a second screen to the right", QRect(1920, 0, 1366, 768), QRect(0, 0, 760, 540), Anchor::Centre,
            QRect(2223, 130, 760, 540) },
        { "a window kept where it is when it fits", QRect(0, 0, 1366, 768), QRect(100, 200, 340, 64), Anchor::Keep,
            QRect(100, 200, 340, 64) },
        { "a window past the bottom right corner moves back in", QRect(0, 0, 1366, 768), QRect(1200, 700, 340, 64),
            Anchor::Keep, QRect(1022, 700, 340, 64) },
        { "a title bar above the top edge comes down", QRect(0, 0, 1366, 768), QRect(100, 10, 400, 300), Anchor::Keep,
            QRect(100, 36, 400, 300) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect result = fitted(c.wanted, frame, c.available, c.anchor);
        EXPECT_EQ(result, c.expected);
        // In every case the window grown by its frame must lie within the free area.
        EXPECT_TRUE(c.available.contains(result.marginsAdded(frame))) << "the frame lies inside the free area";
    }
}

TEST(WindowPlacementTest, AFramelessWindowUsesTheWholeArea)
{
    EXPECT_EQ(
        fitted(QRect(0, 0, 1120, 760), QMargins(), QRect(0, 0, 1024, 600), Anchor::Centre), QRect(0, 0, 1024, 600));
    // A free area smaller than the frame still leaves the window a pixel.
    EXPECT_EQ(
        fitted(QRect(0, 0, 300, 300), QMargins(4, 36, 4, 4), QRect(0, 0, 6, 20), Anchor::Centre).size(), QSize(1, 1));
}

} // namespace
} // namespace sayloft
