#include "ui/Keycap.h"

#include "ui/Theme.h"

#include "DrawnImage.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(KeycapTest, KeepsTheMinimumSizeAndNamesTheKey)
{
    struct Case
    {
        const char* text;
        QSize size;
    };
    const Case cases[] = { { "", QSize(32, 22) }, { "R", QSize(32, 22) }, { "W", QSize(32, 22) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool onInk : { false, true }) {
            Keycap key(QString::fromUtf8(c.text), onInk);
            EXPECT_EQ(key.sizeHint(), c.size);
            EXPECT_EQ(key.size(), c.size);
            EXPECT_EQ(key.accessibleName(), QStringLiteral("key ") + QString::fromUtf8(c.text));
        }
    }
}

TEST(KeycapTest, LongerTextWidensItAndANewTextRenamesIt)
{
    Keycap key(QStringLiteral("R"), false);
    key.setText(QStringLiteral("Right Alt"));
    EXPECT_GT(key.width(), 32);
    EXPECT_EQ(key.height(), 22);
    EXPECT_EQ(key.accessibleName(), QStringLiteral("key Right Alt"));
    key.setText(QString());
    EXPECT_EQ(key.size(), QSize(32, 22));
    EXPECT_EQ(key.accessibleName(), QStringLiteral("key "));
}

// The fill follows the appearance of the window it is in at the time it is drawn, and a cap on ink
// keeps its translucent white whatever the appearance.
TEST(KeycapTest, FillIsResolvedWhenDrawn)
{
    QWidget window;
    Keycap key(QString(), false, &window);
    Keycap onInk(QString(), true, &window);
    Theme::setAppearance(&window, Appearance::Light);
    EXPECT_EQ(key.grab().toImage().pixelColor(16, 10), Theme::color(ThemeColor::Surface, Appearance::Light));
    Theme::setAppearance(&window, Appearance::Dark);
    EXPECT_EQ(key.grab().toImage().pixelColor(16, 10), Theme::color(ThemeColor::Surface, Appearance::Dark));
    const QImage ink = test::drawnImage(onInk);
    EXPECT_NEAR(qAlpha(ink.pixel(16, 10)), 26, 2); // white at 0.10
    // The hard shadow along the bottom edge.
    EXPECT_GT(qAlpha(test::drawnImage(key).pixel(16, 21)), 0);
}

} // namespace
} // namespace sayloft
