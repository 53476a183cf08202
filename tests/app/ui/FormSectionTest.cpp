/*
 * Tests FormSection, a titled card whose rows are separated by hairlines, with a plain-text header
 * and an optional footer. One test counts rule-coloured pixels down the card's middle column
 * before and after a row is hidden, and another checks the text formats. The last fills a section
 * with the other kit views in both appearances, checks the paper and surface colours, and saves
 * each picture to the screenshots folder.
 */
#include "ui/FormSection.h"

#include "desktop/FakeDesktopSettings.h"
#include "ui/AppIcon.h"
#include "ui/Keycap.h"
#include "ui/PlayingBars.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The rows of the card, top to bottom, whose pixel at column `x` has the rule colour: the
// hairlines between rows (the card's own top and bottom edges are skipped).
int hairlines(QWidget& card, QColor rule)
{
    // The count is of pixel rows, so it matches the number of hairlines only when each hairline is
    // one pixel thick; the test below expects 2 for three rows.
    const QImage image = card.grab().toImage();
    int lines = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        lines += image.pixelColor(image.width() / 2, y) == rule;
    return lines;
}

TEST(FormSectionTest, RowsAreSeparatedByHairlinesAndHiddenRowsTakeNone)
{
    QWidget window;
    Theme::setAppearance(&window, Appearance::Light);
    auto* section = new FormSection(QStringLiteral("General"), &window);
    QWidget* rows[3];
    for (QWidget*& row : rows) {
        row = new QWidget;
        // Fixed 20-pixel rows put y = 12 inside the first row, where the card's surface colour
        // shows.
        row->setFixedHeight(20);
        section->addRow(row);
    }
    window.resize(300, 200);
    window.show();
    auto* card = section->findChild<QWidget*>(QStringLiteral("cardWidget"));
    ASSERT_NE(card, nullptr);
    const QColor rule = Theme::color(ThemeColor::Rule, Appearance::Light);
    EXPECT_EQ(rows[0]->parentWidget(), card);
    EXPECT_EQ(hairlines(*card, rule), 2);
    EXPECT_EQ(
        card->grab().toImage().pixelColor(card->width() / 2, 12), Theme::color(ThemeColor::Surface, Appearance::Light));

    rows[1]->hide();
    // Both layouts are activated by hand, so the hidden row's space and its hairline are gone
    // before the grab, without running the event loop.
    section->layout()->activate();
    card->layout()->activate();
    EXPECT_EQ(hairlines(*card, rule), 1);
}

TEST(FormSectionTest, HeaderAndFooterArePlainText)
{
    FormSection section(QStringLiteral("<b>Privacy</b>"));
    EXPECT_EQ(section.headerLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(section.headerLabel()->text(), QStringLiteral("<b>Privacy</b>"));
    EXPECT_TRUE(section.footerLabel()->isHidden());
    section.setFooter(QStringLiteral("Apps named <i>here</i> are never read."));
    EXPECT_FALSE(section.footerLabel()->isHidden());
    EXPECT_EQ(section.footerLabel()->textFormat(), Qt::PlainText);
    section.setFooter(QString());
    EXPECT_TRUE(section.footerLabel()->isHidden());
    // A section without a header shows none.
    EXPECT_TRUE(FormSection(QString()).headerLabel()->isHidden());
}

// A section holding the other small views, drawn in both appearances; the pictures are saved beside
// the screenshots for a look by eye.
TEST(FormSectionTest, DrawsTheKitInEitherAppearance)
{
    FakeDesktopSettings desktop;
    // The fake desktop asks for reduced motion before the playing bars are created.
    desktop.setReduceMotion(true);
    AppIconCache icons;
    for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        QWidget window;
        // Auto-filling the background makes the window paint the appearance's paper colour, which
        // the corner pixel at (4, 4), inside the 16-pixel margin, is checked against.
        window.setAutoFillBackground(true);
        Theme::setAppearance(&window, appearance);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* section = new FormSection(QStringLiteral("What gets read"), &window);
        layout->addWidget(section);
        section->addRow(new Switch(QStringLiteral("Skip symbols, emoji and formatting marks")));
        auto* segments = new SegmentedControl({ QStringLiteral("7 days"), QStringLiteral("30 days") });
        segments->setCurrentIndex(0);
        section->addRow(segments);
        auto* keys = new QWidget;
        auto* keysLayout = new QHBoxLayout(keys);
        keysLayout->setContentsMargins(0, 0, 0, 0);
        keysLayout->addWidget(new Keycap(QStringLiteral("⌥"), false));
        keysLayout->addWidget(new Keycap(QStringLiteral("Space"), false));
        auto* bars = new PlayingBars(ThemeColor::Coral, desktop);
        bars->setFont(TextStyles::font(TextStyle::Title3));
        keysLayout->addWidget(bars);
        keysLayout->addWidget(new AppIcon(icons, QString(), QStringLiteral("Nobody"), 20));
        keysLayout->addStretch();
        section->addRow(keys);
        section->setFooter(QStringLiteral("Math, money and units are always read."));
        window.resize(420, 220);
        window.show();
        const QImage image = window.grab().toImage();
        EXPECT_EQ(image.pixelColor(4, 4), Theme::color(ThemeColor::Paper, appearance));
        auto* card = section->findChild<QWidget*>(QStringLiteral("cardWidget"));
        // A point 4 pixels inside the card's right edge at mid-height, mapped to window
        // coordinates, should show the card's surface.
        const QPoint inCard = card->mapTo(&window, QPoint(card->width() - 4, card->height() / 2));
        EXPECT_EQ(image.pixelColor(inCard), Theme::color(ThemeColor::Surface, appearance));
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        // Saved as kit-light.png or kit-dark.png in the screenshots folder.
        image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/kit-%1.png")
                       .arg(appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace
} // namespace sayloft
