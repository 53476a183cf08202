#include "ui/Switch.h"

#include "ui/Theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The colour of the track's right end, which the knob leaves free while off.
QColor trackEnd(Switch& toggle)
{
    const QImage image = toggle.grab().toImage();
    return image.pixelColor(image.width() - 9, image.height() / 2);
}

TEST(SwitchTest, ClicksAndTheSpaceKeyToggleIt)
{
    QWidget window;
    Theme::setAppearance(&window, Appearance::Light);
    Switch toggle(QStringLiteral("Skip symbols"), &window);
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    EXPECT_TRUE(toggle.isCheckable());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(trackEnd(toggle), Theme::color(ThemeColor::Rule, Appearance::Light));

    // Anywhere on the widget, the text too.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(4, toggle.height() / 2));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(trackEnd(toggle).rgb(), QColor(255, 255, 255).rgb()); // the knob moved right
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());

    toggle.setChecked(true);
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_TRUE(toggle.isChecked()); // a disabled switch still shows its value and does not move
}

TEST(SwitchTest, TheTrackIsCoralWhenOnInEitherAppearance)
{
    for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        QWidget window;
        Theme::setAppearance(&window, appearance);
        Switch toggle({}, &window);
        toggle.resize(toggle.sizeHint());
        toggle.setChecked(true);
        const QImage image = toggle.grab().toImage();
        EXPECT_EQ(image.pixelColor(5, image.height() / 2), Theme::color(ThemeColor::Coral, appearance));
    }
}

} // namespace
} // namespace sayloft
