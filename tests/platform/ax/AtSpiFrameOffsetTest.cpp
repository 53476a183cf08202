#include "ax/AtSpiFrameOffset.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using sayloft::ScreenPoint;
using sayloft::ScreenRect;
using sayloft::atspi::embeddedFrameOffset;

namespace {

struct OffsetCase
{
    const char* what;
    ScreenRect holder;
    ScreenRect embedded;
    std::optional<ScreenPoint> offset;
};

TEST(AtSpiFrameOffsetTest, ShiftOfAnEmbeddedWindowProvenBySize)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OffsetCase cases[] = {
        // Writer maximised under openbox: the document's root pane answers 25 px above the panel
        // below the menu bar that holds it.
        { "Writer's document pane, 25 px up", { 0, 44, 1600, 956 }, { 0, 19, 1600, 956 }, ScreenPoint { 0, 25 } },
        // The same window as LibreOffice answers in window coordinates, where the document's root
        // pane places itself from the screen's corner: at scale 1 (a title bar of 19 pixels) ...
        { "scale 1, window coordinates", { 0, 25, 1600, 956 }, { 0, 19, 1600, 956 }, ScreenPoint { 0, 6 } },
        // ... at GDK_SCALE=2 with 192 dpi, in its own pixels (half the screen's), maximised ...
        { "scale 2, maximised", { 0, 40, 1600, 945 }, { 0, 15, 1600, 945 }, ScreenPoint { 0, 25 } },
        // ... at GDK_SCALE=2 in a window of 1400 by 900 pixels, a pixel to the right too ...
        { "scale 2, in a window", { 0, 25, 700, 425 }, { 1, 10, 700, 425 }, ScreenPoint { -1, 15 } },
        // ... and at 192 dpi alone, where it answers in the screen's pixels.
        { "192 dpi alone", { 0, 40, 3200, 1929 }, { 0, 31, 3200, 1929 }, ScreenPoint { 0, 9 } },
        { "192 dpi alone, screen coordinates agree", { 0, 71, 3200, 1929 }, { 0, 71, 3200, 1929 }, std::nullopt },
        { "shifted both ways", { 40, 80, 1000, 800 }, { 20, 60, 1000, 800 }, ScreenPoint { 20, 20 } },
        { "a pixel's rounding in size", { 0, 44, 1600, 956 }, { 0, 24, 1601, 955 }, ScreenPoint { 0, 20 } },
        { "frames agree", { 0, 44, 1600, 956 }, { 0, 44, 1600, 956 }, std::nullopt },
        { "a pixel's rounding in place", { 0, 44, 1600, 956 }, { 1, 43, 1600, 956 }, std::nullopt },
        { "a child smaller than its holder", { 0, 44, 1600, 956 }, { 0, 19, 1600, 400 }, std::nullopt },
        { "frame missing (empty)", { 0, 44, 1600, 956 }, {}, std::nullopt },
        { "holder empty", {}, {}, std::nullopt },
        { "shift larger than the window", { 0, 44, 100, 50 }, { 0, -400, 100, 50 }, std::nullopt },
        { "not a number", { 0, 44, 1600, 956 }, { nan, 19, 1600, 956 }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(embeddedFrameOffset(c.holder, c.embedded), c.offset);
    }
}

} // namespace
