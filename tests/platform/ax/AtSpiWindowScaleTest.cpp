#include "ax/AtSpiWindowScale.h"

#include "ax/AtSpiNodes.h"

#include <gtest/gtest.h>

#include <limits>

using sayloft::ScreenPoint;
using sayloft::ScreenRect;
using sayloft::atspi::Placement;
using sayloft::atspi::windowScale;

namespace {

struct ScaleCase
{
    const char* what;
    double deviceWidth;
    std::uint32_t shadowWidth;
    double reportedWidth;
    std::optional<double> scale;
};

TEST(AtSpiWindowScaleTest, FactorBetweenTheXWindowAndTheReportedFrame)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ScaleCase cases[] = {
        { "unscaled, the same width", 800, 0, 800, 1.0 },
        { "Firefox: device pixels, the border counted", 1000, 0, 1002, 1.0 },
        { "Qt at QT_SCALE_FACTOR=2", 1400, 0, 700, 2.0 },
        { "GTK 3 at GDK_SCALE=2, the window manager's border counted", 1400, 0, 701, 2.0 },
        { "GTK 4 at scale 2: shadows in the X window, not in the frame", 1692, 92, 800, 2.0 },
        { "GTK 3 drawing shadows, counted on both sides", 1692, 92, 846, 2.0 },
        { "unscaled with wide shadows", 852, 52, 800, 1.0 },
        { "a fractional Qt scale", 1200, 0, 800, 1.5 },
        { "scale 3", 2400, 0, 800, 3.0 },
        { "a frame that fits no usual scale", 1000, 0, 620, std::nullopt },
        { "a frame larger than the window", 800, 0, 1600, std::nullopt },
        { "no reported width", 800, 0, 0, std::nullopt },
        { "no window", 0, 0, 800, std::nullopt },
        { "not a number", nan, 0, 800, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(windowScale(c.deviceWidth, c.shadowWidth, c.reportedWidth), c.scale);
    }
}

// Places go to the application divided by its scale and come back multiplied, from the corner of
// its window for a toolkit that places in windows. Firefox scaled by GTK divides its frames by the
// scale but asks and answers points and character boxes in device pixels.
TEST(AtSpiWindowScaleTest, PlacesGoDividedAndComeBackMultiplied)
{
    struct PlaceCase
    {
        const char* what;
        Placement placement;
        ScreenRect answered; // in the application's pixels
        ScreenRect onScreen; // a frame answered so
        ScreenRect textOnScreen; // a character box answered so
    };
    const PlaceCase cases[] = {
        { "screen coordinates, unscaled", Placement { 0, {}, 1.0, {} }, ScreenRect(10, 20, 30, 40),
            ScreenRect(10, 20, 30, 40), ScreenRect(10, 20, 30, 40) },
        { "screen coordinates at scale 2", Placement { 0, {}, 2.0, {} }, ScreenRect(10, 20, 30, 40),
            ScreenRect(20, 40, 60, 80), ScreenRect(20, 40, 60, 80) },
        { "window coordinates at scale 2, the window at (100, 50)", Placement { 1, { 100, 50 }, 2.0, {} },
            ScreenRect(10, 20, 30, 40), ScreenRect(120, 90, 60, 80), ScreenRect(120, 90, 60, 80) },
        { "window coordinates at scale 1.5", Placement { 1, { 40, 30 }, 1.5, {} }, ScreenRect(100, 200, 10, 20),
            ScreenRect(190, 330, 15, 30), ScreenRect(190, 330, 15, 30) },
        { "Firefox at scale 2: text in device pixels", Placement { 0, {}, 2.0, 1.0 }, ScreenRect(10, 20, 30, 40),
            ScreenRect(20, 40, 60, 80), ScreenRect(10, 20, 30, 40) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.placement.toScreen(c.answered), c.onScreen);
        EXPECT_EQ(c.placement.textToScreen(c.answered), c.textOnScreen);
        // A point is asked for as the application answers its character boxes.
        const ScreenPoint asked = c.placement.fromScreen({ c.textOnScreen.minX(), c.textOnScreen.minY() });
        EXPECT_DOUBLE_EQ(asked.x, c.answered.minX());
        EXPECT_DOUBLE_EQ(asked.y, c.answered.minY());
    }
}

} // namespace
