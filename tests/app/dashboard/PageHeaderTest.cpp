/*
 * Checks the page header's insets, subtitle spacing and colours, and the form page's centred
 * column. The header's margins depend on whether it sits over a form; the form page caps its
 * column at 820 and centres it, with the header over the scrolling form.
 */
#include "dashboard/PageHeader.h"
#include "dashboard/FormPage.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// Unlike the dashboard's version, this flushes once and copes with a widget that has no layout.
void layOut(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    QCoreApplication::sendPostedEvents();
    if (widget.layout()) {
        widget.layout()->activate();
    }
}

TEST(PageHeader, SitsAtItsInsetsAndShowsASubtitleOnlyWhenThereIsOne)
{
    const struct
    {
        bool overForm;
        QMargins margins;
    } cases[] = {
        { false, QMargins(36, 44, 36, 8) },
        { true, QMargins(68, 44, 68, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overForm ? "over a form" : "alone");
        PageHeader header("Queue", "Saved highlights.", c.overForm);
        layOut(header, QSize(600, header.sizeHint().height()));
        EXPECT_EQ(header.layout()->contentsMargins(), c.margins);
        EXPECT_EQ(header.titleLabel()->pos(), QPoint(c.margins.left(), 44));
        // bottom() is the title's last row, so + 1 is the first row below it, then 4 of spacing.
        EXPECT_EQ(header.subtitleLabel()->y(), header.titleLabel()->geometry().bottom() + 1 + 4);
        EXPECT_EQ(header.subtitleLabel()->font().pixelSize(), 12);
        EXPECT_EQ(header.height(), header.subtitleLabel()->geometry().bottom() + 1 + c.margins.bottom());
    }

    PageHeader header("Voices", "", true);
    // An empty subtitle hides its label until text is set.
    EXPECT_TRUE(header.subtitleLabel()->isHidden());
    // Outside text (a voice's name) is never read as markup.
    header.setSubtitle("Last reading used <b>Alex</b>.");
    EXPECT_FALSE(header.subtitleLabel()->isHidden());
    EXPECT_EQ(header.subtitleLabel()->textFormat(), Qt::PlainText);
}

TEST(PageHeader, TheSubtitleFollowsTheAppearanceOfItsWindow)
{
    QWidget window;
    auto* header = new PageHeader("Home", "Good morning.", false, &window);
    // Dark comes twice, so going back from Light is checked too.
    for (Appearance appearance : { Appearance::Dark, Appearance::Light, Appearance::Dark }) {
        Theme::setAppearance(&window, appearance);
        EXPECT_EQ(header->subtitleLabel()->palette().color(QPalette::WindowText),
            Theme::color(ThemeColor::TextSecondary, appearance));
    }
}

TEST(FormPage, TheColumnIsAtMost820WideAndCentredWithTheFormScrollingUnderTheHeader)
{
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    FormPage page("Settings", "Permissions, shortcuts and what gets read.", content);
    // Up to 820 the column fills the width; beyond it the column is centred: (1356 − 820) / 2 =
    // 268, and 1357 also gives 268 because the integer division drops the odd pixel.
    for (auto [width, x, columnWidth] : { std::tuple { 600, 0, 600 }, std::tuple { 820, 0, 820 },
             std::tuple { 1356, 268, 820 }, std::tuple { 1357, 268, 820 } }) {
        SCOPED_TRACE(width);
        layOut(page, QSize(width, 700));
        EXPECT_EQ(page.column()->geometry(), QRect(x, 0, columnWidth, 700));
    }
    EXPECT_EQ(page.header()->titleLabel()->mapTo(page.column(), QPoint()).x(), 68);
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(content));
    EXPECT_FALSE(scroll->viewport()->autoFillBackground()) << "the paper shows through";
    EXPECT_EQ(content->mapTo(page.column(), QPoint()).x(), FormPage::kContentSideInset);
}

} // namespace
} // namespace sayloft::test
