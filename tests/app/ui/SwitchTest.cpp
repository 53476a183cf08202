#include "ui/Switch.h"

#include "ui/Theme.h"

#include <QAccessible>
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

// The rightmost column of the text's ink, left of the track.
int inkRight(Switch& toggle)
{
    const QImage image = toggle.grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    int right = -1;
    for (int x = 0; x < image.width() - 40; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background)
                right = x;
    return right;
}

TEST(SwitchTest, AnAmpersandIsShownAndAnnouncedAndMakesNoShortcut)
{
    QWidget window;
    Theme::setAppearance(&window, Appearance::Light);
    const QString title = QStringLiteral("R&B");
    Switch fromConstructor(title, &window);
    Switch fromSetText({}, &window);
    fromSetText.setText(QStringLiteral("first & only"));
    fromSetText.setText(title); // a later title (a voice's name) replaces the first
    for (Switch* toggle : { &fromConstructor, &fromSetText }) {
        EXPECT_EQ(toggle->text(), title);
        EXPECT_TRUE(toggle->shortcut().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), title);
    }

    // The "&" takes room on screen: the ink reaches further right than without it.
    Switch plain(QStringLiteral("RB"), &window);
    plain.resize(200, fromConstructor.sizeHint().height());
    fromConstructor.resize(plain.size());
    EXPECT_GT(inkRight(fromConstructor), inkRight(plain));
}

TEST(SwitchTest, ACallersAccessibleNameSurvivesANewText)
{
    Switch toggle;
    toggle.setAccessibleName(QStringLiteral("Use the premium voice"));
    toggle.setText(QStringLiteral("Use Ann & Bo"));
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Use the premium voice"));
}

} // namespace
} // namespace sayloft
