#include "ui/ThemedLabel.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace sayloft {
namespace {

// Buttons, check boxes and text views keep their text in a theme colour the way a label does: in
// the colour of the place they sit in, again after each change of appearance, and in the dark
// value inside a forced-dark container they are moved into after they were made.
TEST(ThemedLabelTest, TextOfOtherWidgetsFollowsTheAppearanceOfItsPlace)
{
    const struct
    {
        const char* name;
        std::function<QWidget*()> make;
    } kinds[] = {
        { "button", [] { return new QPushButton(QStringLiteral("Or play it to me")); } },
        { "check box", [] { return new QCheckBox(QStringLiteral("Include the first sentence it read")); } },
        { "text view", [] { return new QTextEdit(QStringLiteral("A paragraph to practise on.")); } },
    };
    const QPalette::ColorRole roles[] = { QPalette::WindowText, QPalette::ButtonText, QPalette::Text };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        QWidget* onPaper = kind.make();
        onPaper->setParent(&window);
        followThemeColor(onPaper, ThemeColor::CoralText);
        auto* card = new QWidget(&window);
        Theme::forceDark(card);
        QWidget* onCard = kind.make();
        followThemeColor(onCard, ThemeColor::TextPrimary);
        (new QVBoxLayout(card))->addWidget(onCard); // moved there after it was made
        window.show();

        for (const Appearance appearance : { Appearance::Dark, Appearance::Light, Appearance::Dark }) {
            SCOPED_TRACE(appearance == Appearance::Dark ? "dark" : "light");
            Theme::setAppearance(&window, appearance);
            for (const QPalette::ColorRole role : roles) {
                EXPECT_EQ(onPaper->palette().color(role), Theme::color(ThemeColor::CoralText, appearance)) << role;
                EXPECT_EQ(onCard->palette().color(role), Theme::color(ThemeColor::TextPrimary, Appearance::Dark))
                    << role;
            }
        }
    }
}

// Only the roles asked for are kept: a button's text, not the rest of its palette.
TEST(ThemedLabelTest, FollowsOnlyTheRolesAskedFor)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Open Setup Guide…"), &window);
    followThemeColor(button, ThemeColor::CoralText, { QPalette::ButtonText });
    Theme::setAppearance(&window, Appearance::Dark);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), Theme::color(ThemeColor::CoralText, Appearance::Dark));
    EXPECT_EQ(
        button->palette().color(QPalette::WindowText), Theme::palette(Appearance::Dark).color(QPalette::WindowText));
}

// The forms' labels: plain text in a font of their own, wrapping, in the colour of their place.
TEST(ThemedLabelTest, WrappingLabelsArePlainTextInTheirFontAndColour)
{
    QWidget window;
    Theme::setAppearance(&window, Appearance::Dark);
    const QFont font = TextStyles::font(22, QFont::Bold);
    ThemedLabel* label
        = wrappingLabel(QStringLiteral("<b>What went wrong?</b>"), font, ThemeColor::TextSecondary, &window);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->font(), font);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::color(ThemeColor::TextSecondary, Appearance::Dark));
    Theme::setAppearance(&window, Appearance::Light);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::color(ThemeColor::TextSecondary, Appearance::Light));
}

} // namespace
} // namespace sayloft
