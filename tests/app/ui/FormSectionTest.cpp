#include "ui/FormSection.h"

#include "ui/Theme.h"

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
    EXPECT_EQ(card->grab().toImage().pixelColor(card->width() / 2, 12),
        Theme::color(ThemeColor::Surface, Appearance::Light));

    rows[1]->hide();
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

} // namespace
} // namespace sayloft
