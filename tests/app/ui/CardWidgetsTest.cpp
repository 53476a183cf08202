#include "ui/CardWidgets.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(CardWidgets, TooltipsShowMarkupAsWritten)
{
    for (const QString& text : { QStringLiteral("Preview <img src=x onerror=alert(1)>"), QStringLiteral("A & B <b>"),
             QStringLiteral("Plain") }) {
        const QString tooltip = plainTooltip(text);
        ASSERT_TRUE(Qt::mightBeRichText(tooltip));
        QTextDocument shown;
        shown.setHtml(tooltip);
        EXPECT_EQ(shown.toPlainText(), text) << "what the tooltip shows is the text itself";
        EXPECT_FALSE(shown.toHtml().contains("<img")) << text.toStdString();
    }
}

TEST(CardWidgets, WarningLinesAndElidedLabels)
{
    WarningLine warning;
    EXPECT_TRUE(warning.isHidden()) << "no message, no line";
    warning.setMessage(QStringLiteral("<b>Couldn't</b> save"));
    EXPECT_FALSE(warning.isHidden());
    const auto labels = warning.findChildren<QLabel*>();
    const bool plain = std::any_of(labels.begin(), labels.end(),
        [](QLabel* label) { return label->text() == "<b>Couldn't</b> save" && label->textFormat() == Qt::PlainText; });
    EXPECT_TRUE(plain);
    warning.setMessage(QString());
    EXPECT_TRUE(warning.isHidden());

    ElidedLabel label;
    label.setFullText(QStringLiteral("A very long voice name that cannot fit in a narrow column"));
    label.resize(80, 20);
    label.show();
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_EQ(label.accessibleName(), label.fullText()) << "announced whole";
    label.resize(2000, 20);
    EXPECT_EQ(label.text(), label.fullText());
}

TEST(CardWidgets, LinksTakeTheAccentOfTheirAppearance)
{
    for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        QWidget window;
        Theme::setAppearance(&window, appearance);
        auto* link = new LinkButton(QStringLiteral("Remove key"), &window);
        window.show();
        EXPECT_TRUE(link->styleSheet().contains(Theme::color(ThemeColor::CoralText, appearance).name()));
    }
}

} // namespace
} // namespace sayloft
