#include "dashboard/home/HomeLabels.h"

#include "ui/ThemedLabel.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// A label takes its theme colour from where it sits, and again when the window's appearance
// changes; inside a forced-dark card it keeps the dark value.
TEST(HomeLabelsTest, ThemedLabelFollowsTheAppearanceOfItsPlace)
{
    QWidget window;
    auto* onPaper
        = themedLabel(QStringLiteral("Recent"), TextStyles::font(TextStyle::Body), ThemeColor::TextPrimary, &window);
    auto* card = new QWidget(&window);
    Theme::forceDark(card);
    auto* onCard = themedLabel(QString(), TextStyles::font(TextStyle::Body), ThemeColor::TextPrimary, nullptr);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(onCard); // reparented after it was made

    for (const Appearance appearance : { Appearance::Light, Appearance::Dark, Appearance::Light }) {
        SCOPED_TRACE(appearance == Appearance::Dark ? "dark" : "light");
        Theme::setAppearance(&window, appearance);
        EXPECT_EQ(onPaper->palette().color(QPalette::WindowText), Theme::color(ThemeColor::TextPrimary, appearance));
        EXPECT_EQ(
            onCard->palette().color(QPalette::WindowText), Theme::color(ThemeColor::TextPrimary, Appearance::Dark));
    }
    onPaper->setColor(ThemeColor::TextSecondary);
    EXPECT_EQ(
        onPaper->palette().color(QPalette::WindowText), Theme::color(ThemeColor::TextSecondary, Appearance::Light));
    // Outside text is never read as markup.
    EXPECT_EQ(onPaper->textFormat(), Qt::PlainText);
}

TEST(HomeLabelsTest, AccentButtonFitsItsGlyphAndText)
{
    AccentButton play("play.fill", QStringLiteral("Play all 3"));
    EXPECT_EQ(play.text(), QStringLiteral("Play all 3"));
    EXPECT_EQ(play.sizeHint().height(), 24);
    EXPECT_GT(play.sizeHint().width(), QFontMetrics(play.font()).horizontalAdvance(play.text()));
}

} // namespace
} // namespace sayloft
