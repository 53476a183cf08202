/*
 * Checks the small card widgets. Tooltips must show markup as literal text, and a warning line
 * must hide when empty and show its message as plain text. It also checks an eliding label, a link
 * that takes the appearance's coral text colour, and that findChildren by each widget's type
 * matches only that type.
 */
#include "ui/CardWidgets.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(CardWidgets, TooltipsShowMarkupAsWritten)
{
    // Covers an injected image tag, an ampersand with an open tag, and plain text.
    for (const QString& text : { QStringLiteral("Preview <img src=x onerror=alert(1)>"), QStringLiteral("A & B <b>"),
             QStringLiteral("Plain") }) {
        const QString tooltip = plainTooltip(text);
        // Even "Plain" comes back as rich text, so every tooltip takes the same HTML path that
        // these checks render.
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
    // At 80 pixels the text cannot fit and ends in an ellipsis (U+2026); at 2000 pixels it is
    // shown whole.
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
        // Created after the appearance is set on its parent, and shown before its style sheet is
        // searched for the colour's #rrggbb name.
        auto* link = new LinkButton(QStringLiteral("Remove key"), &window);
        window.show();
        EXPECT_TRUE(link->styleSheet().contains(Theme::color(ThemeColor::CoralText, appearance).name()));
    }
}

// Finding a kit widget by its type finds that type only: without its own meta-object the search
// would take every label for an ElidedLabel, and a call through it would run on a plain QLabel.
TEST(CardWidgets, FindingAWidgetByItsTypeFindsOnlyThatType)
{
    QWidget form;
    new QLabel(QStringLiteral("Name"), &form);
    new QPushButton(QStringLiteral("Connect"), &form);
    auto* elided = new ElidedLabel(&form);
    auto* link = new LinkButton(QStringLiteral("Remove key"), &form);
    auto* warning = new WarningLine(&form); // holds a label and a glyph of its own

    // The WarningLine's own label must not turn up as an ElidedLabel, and the plain label and
    // button must not turn up as any kit type.
    const auto elidedFound = form.findChildren<ElidedLabel*>();
    ASSERT_EQ(elidedFound.size(), 1);
    EXPECT_EQ(elidedFound.front(), elided);
    const auto linksFound = form.findChildren<LinkButton*>();
    ASSERT_EQ(linksFound.size(), 1);
    EXPECT_EQ(linksFound.front(), link);
    const auto warningsFound = form.findChildren<WarningLine*>();
    ASSERT_EQ(warningsFound.size(), 1);
    EXPECT_EQ(warningsFound.front(), warning);
}

} // namespace
} // namespace sayloft
