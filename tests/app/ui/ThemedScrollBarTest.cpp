/*
 * Grabs a ThemedScrollBar in each orientation and appearance and measures the contrast between its
 * thumb and its groove, using the WCAG relative luminance and contrast ratio.
 */
#include "ui/ThemedScrollBar.h"

#include "ui/Theme.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sayloft {
namespace {

double relativeLuminance(QColor color)
{
    // Linearises an sRGB channel: small values are divided by 12.92, larger ones offset by 0.055,
    // scaled by 1/1.055 and raised to the power 2.4.
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The thumb is what tells a reader there is more to see: it stands out from its groove as a
// control must (3:1) in both appearances and both orientations, and follows a change of appearance.
TEST(ThemedScrollBarTest, ThumbStandsOutFromItsGrooveInBothAppearances)
{
    for (Qt::Orientation orientation : { Qt::Vertical, Qt::Horizontal }) {
        QWidget window;
        auto* bar = new ThemedScrollBar(orientation, &window);
        bar->setRange(0, 100);
        bar->setPageStep(25);
        // Range 0 to 100, page step 25 and value 30 keep the thumb away from both ends, so groove
        // remains beyond it to sample.
        bar->setValue(30);
        bar->setGeometry(orientation == Qt::Vertical ? QRect(0, 0, 14, 300) : QRect(0, 0, 300, 14));
        // Light is visited again after Dark to show the bar repaints on the change back.
        for (Appearance appearance : { Appearance::Light, Appearance::Dark, Appearance::Light }) {
            SCOPED_TRACE(std::string(orientation == Qt::Vertical ? "vertical " : "horizontal ")
                + (appearance == Appearance::Light ? "light" : "dark"));
            Theme::setAppearance(&window, appearance);
            const QImage image = bar->grab().toImage();
            const QRect thumb = bar->thumbRect();
            ASSERT_FALSE(thumb.isEmpty());
            // The groove is sampled 20 pixels past the thumb's far end, along the middle of the 14
            // pixel thick bar.
            const QPoint groove
                = orientation == Qt::Vertical ? QPoint(7, thumb.bottom() + 20) : QPoint(thumb.right() + 20, 7);
            const QColor thumbColor = image.pixelColor(thumb.center());
            const QColor grooveColor = image.pixelColor(groove);
            EXPECT_EQ(grooveColor, Theme::color(ThemeColor::Paper, appearance));
            EXPECT_GE(contrast(thumbColor, grooveColor), 3.0)
                << "thumb " << thumbColor.name().toStdString() << " groove " << grooveColor.name().toStdString();
        }
    }
}

} // namespace
} // namespace sayloft
