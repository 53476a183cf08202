/*
 * Checks PlayingBars, a five-bar playing indicator, against a fake desktop setting for reduced
 * motion. With reduced motion it stays still and draws every bar opaque; otherwise it animates
 * only while shown, stepping which bar is lit, and it stops when hidden or when the setting turns
 * on.
 */
#include "ui/PlayingBars.h"

#include "desktop/FakeDesktopSettings.h"
#include "ui/TextStyle.h"

#include "DrawnImage.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The alpha at the middle of bar `index` (bars are 3 of 24 units wide, starting at 1.5 and 4.5 apart).
int barAlpha(const QImage& image, int index)
{
    // For a 24-pixel image the scale is 1, so bar 2 is sampled at x = 3 + 9 = 12, the middle of a
    // bar that starts at 10.5 and is 3 wide.
    const double scale = image.width() / 24.0;
    return qAlpha(image.pixel(int((3.0 + 4.5 * index) * scale), image.height() / 2));
}

struct PlayingBarsTest : ::testing::Test
{
    FakeDesktopSettings desktop;
    PlayingBars bars { ThemeColor::Coral, desktop };

    // Each test starts from a 24-point font, against which the 24 by 24 size hint is checked.
    void SetUp() override { bars.setFont(TextStyles::font(24)); }
};

TEST_F(PlayingBarsTest, IsStillAndWholeWithReduceMotion)
{
    desktop.setReduceMotion(true);
    bars.show();
    EXPECT_FALSE(bars.isAnimating());
    EXPECT_EQ(bars.litBar(), -1);
    EXPECT_EQ(bars.accessibleName(), QStringLiteral("Playing"));
    EXPECT_EQ(bars.sizeHint(), QSize(24, 24));
    bars.resize(24, 24);
    const QImage image = test::drawnImage(bars);
    for (int bar = 0; bar < 5; ++bar) {
        SCOPED_TRACE(bar);
        // Still, no bar is dimmed: each one is fully opaque at its middle.
        EXPECT_EQ(barAlpha(image, bar), 255);
    }
    EXPECT_EQ(image.pixelColor(12, 12).rgb(), Theme::color(ThemeColor::Coral, Appearance::Light).rgb());
}

TEST_F(PlayingBarsTest, StepsItsLitBarWhileShownAndFollowsTheSetting)
{
    EXPECT_FALSE(bars.isAnimating()); // not shown yet
    bars.resize(24, 24);
    bars.show();
    ASSERT_TRUE(bars.isAnimating());
    EXPECT_EQ(bars.litBar(), 0);
    const QImage first = test::drawnImage(bars);
    EXPECT_EQ(barAlpha(first, 0), 255);
    // Only the lit bar is opaque; the others are drawn at under half alpha.
    EXPECT_LT(barAlpha(first, 2), 128);
    // Waits up to five seconds for the animation to move the lit bar on by one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bars.litBar() == 1; }, 5000));
    EXPECT_EQ(barAlpha(test::drawnImage(bars), 1), 255);

    // Turning on reduced motion stops a running animation, and turning it off starts it again
    // while the widget is shown.
    desktop.setReduceMotion(true);
    EXPECT_FALSE(bars.isAnimating());
    desktop.setReduceMotion(false);
    EXPECT_TRUE(bars.isAnimating());
    bars.hide();
    EXPECT_FALSE(bars.isAnimating());
}

TEST_F(PlayingBarsTest, IsFoundByItsOwnTypeAmongOtherWidgets)
{
    QWidget row;
    // The sibling is added first so the search has to match by type and cannot just take the first
    // child.
    new QWidget(&row); // a sibling that comes first
    auto* own = new PlayingBars(ThemeColor::Coral, desktop, &row);
    EXPECT_EQ(row.findChild<PlayingBars*>(), own);
}

} // namespace
} // namespace sayloft
